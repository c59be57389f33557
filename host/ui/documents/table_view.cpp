// The host's table view: a window built for one table, with a column per
// field, laid out anew for the window's size.
#include "host/ui/documents/table_view.h"

#include <algorithm>

#include "host/ui/form_file.h"
#include "host/ui/binding.h"

namespace host::ui {

namespace {
const int kMargin = 60;
const int kHeaderH = 300;
const int kRowH = 270;
const int kScrollW = 180;
const int kCharW = 110;
const int kStatusH = 240;

// Width in twips from an estimated number of characters, never fewer than the field's name has. An
// 'A' field of width 20 with a short name gets 20 * 110 + 120 = 2320; an 'L' field with a
// 12-character name gets 12 * 110 + 120 = 1440 instead of 780.
int columnWidth(const data::FieldDef& f) {
    int chars = 10;
    switch (f.type.code) {
        case 'A': chars = std::clamp(f.type.width, 4, 30); break;
        case 'D': chars = 10; break;
        case 'T': chars = 8; break;
        case 'L': chars = 6; break;
        case 'M': chars = 30; break;
        default: chars = 10; break;
    }
    // size() counts bytes, so a name with multi-byte characters gets a somewhat wider column.
    chars = std::max<int>(chars, static_cast<int>(f.name.size()));
    return chars * kCharW + 120;
}
}  // namespace

// Builds the objects from the outside in: page, grid, then a header and one record with an object
// per field in each. fitTableView later finds them by kind and name, so the names given here must
// match those it looks up.
std::unique_ptr<Form> buildTableView(const std::string& hostName, const data::Structure& structure,
                                     const std::string& title) {
    auto form = FormLoader::empty("TableView", title.empty() ? hostName : title);
    form->document = std::make_unique<TableView>();
    form->hostName = hostName;
    DataModelTable dm;
    // The data model and the grid's table below use the same host name.
    dm.table = hostName;
    form->dataModel.push_back(dm);

    int rowsW = 0;
    for (auto& f : structure.fields) rowsW += columnWidth(f);
    // The scroll bar's width belongs to the frame only; header and record are as wide as the
    // columns together.
    int frameW = rowsW + kScrollW;
    int frameH = kHeaderH + kRowH * kTableViewRows;

    UIObject* page = form->page();
    page->rect = {0, 0, frameW + 2 * kMargin, frameH + 2 * kMargin + kStatusH};

    auto frame = std::make_unique<UIObject>(ObjectKind::TableFrame, "Grid");
    frame->rect = {kMargin, kMargin, frameW, frameH};
    frame->table = hostName;
    frame->fill = Color{255, 255, 255};
    frame->frame = {11, Color{0, 0, 0}, 15};

    auto header = std::make_unique<UIObject>(ObjectKind::Header, "Header");
    // Header and record start at 0, not at kMargin: their rectangles count from the frame's
    // corner, and those of headings and fields from their row's.
    header->rect = {0, 0, rowsW, kHeaderH};
    header->fill = Color{192, 192, 192};
    auto record = std::make_unique<UIObject>(ObjectKind::Record, "Row");
    record->rect = {0, kHeaderH, rowsW, kRowH};
    int x = 0;
    for (auto& f : structure.fields) {
        int w = columnWidth(f);
        // The prefix keeps a heading's name apart from that of the field object, which is the bare
        // field name.
        auto heading = std::make_unique<UIObject>(ObjectKind::Text, "Heading_" + f.name);
        heading->rect = {x, 0, w, kHeaderH};
        heading->text = f.name;
        heading->font = Font{"Arial", 8, true, false};
        heading->frame = {11, Color{0, 0, 0}, 15};
        heading->alignment = "center";
        header->add(std::move(heading));
        auto field = std::make_unique<UIObject>(ObjectKind::Field, f.name);
        field->rect = {x, 0, w, kRowH};
        field->boundField = f.name;
        field->font = Font{"Arial", 8, false, false};
        field->frame = {11, Color{0, 0, 0}, 15};
        // Numbers stand right-aligned, so that their digits line up.
        if (f.type.isNumber()) field->alignment = "right";
        record->add(std::move(field));
        x += w;
    }
    frame->add(std::move(header));
    frame->add(std::move(record));
    FormLoader::adopt(*form, *page, std::move(frame));

    // "Record n of m (Edit)" under the grid.
    auto status = std::make_unique<UIObject>(ObjectKind::Text, "Status");
    // The line starts 30 below the grid and is 30 shorter than kStatusH, so exactly kMargin
    // remains under it on the page.
    status->rect = {kMargin, kMargin + frameH + 30, frameW, kStatusH - 30};
    status->font = Font{"Arial", 8, false, false};
    status->statusLine = true;
    FormLoader::adopt(*form, *page, std::move(status));
    return form;
}

bool isTableView(Form& form) { return dynamic_cast<TableView*>(form.document.get()) && form.name() == "TableView" && form.object("Grid"); }

// Works out the new sizes from the natural ones each time, not from the current rectangles, so
// repeated resizing does not add up rounding errors. Without a grid or its binding the view stays
// as it is.
void fitTableView(Form& view, int widthTwips, int heightTwips) {
    UIObject* grid = view.object("Grid");
    Binding* b = grid ? view.binding(*grid) : nullptr;
    if (!b) return;
    const auto& fields = b->structure().fields;
    int naturalW = 0;
    for (auto& f : fields) naturalW += columnWidth(f);
    int naturalH = kHeaderH + kRowH * kTableViewRows;
    // The natural width is the lower limit; beyond it the columns fill what margins and scroll bar
    // leave.
    int rowsW = std::max(naturalW, widthTwips - 2 * kMargin - kScrollW);
    int frameH = std::max(naturalH, heightTwips - 2 * kMargin - kStatusH);
    // Whole rows only, so no row is cut at the frame's foot.
    frameH = kHeaderH + (frameH - kHeaderH) / kRowH * kRowH;

    UIObject* header = nullptr;
    UIObject* record = nullptr;
    for (auto& c : grid->children()) {
        if (c->kind() == ObjectKind::Header) header = c.get();
        if (c->kind() == ObjectKind::Record) record = c.get();
    }
    // Checked before any rectangle changes, so a view lacking either part is not left half
    // resized.
    if (!header || !record) return;
    int x = 0, given = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        // Natural widths of 1000 and 2000 stretched to 4000 give 1333 and then the remaining 2667.
        // The product is formed in long long, as it could pass the range of int. naturalW is 0
        // only without fields, and then this loop does not run.
        int w = columnWidth(fields[i]);
        // The last column takes what rounding left over.
        int grown = i + 1 == fields.size() ? rowsW - given : static_cast<int>(static_cast<long long>(w) * rowsW / naturalW);
        given += grown;
        if (UIObject* h = header->find("Heading_" + fields[i].name)) h->rect = {x, 0, grown, kHeaderH};
        if (UIObject* f = record->find(fields[i].name)) f->rect = {x, 0, grown, kRowH};
        x += grown;
    }
    // Only the widths change here; the heights of header and record are fixed, and a higher frame
    // has room for more rows.
    header->rect.w = rowsW;
    record->rect.w = rowsW;
    grid->rect.w = rowsW + kScrollW;
    grid->rect.h = frameH;
    if (UIObject* status = view.object("Status")) status->rect = {kMargin, kMargin + frameH + 30, rowsW + kScrollW, kStatusH - 30};
    // The page fills the window, also the part under the last whole row.
    if (UIObject* page = view.page())
        page->rect = {0, 0, std::max(grid->rect.w + 2 * kMargin, widthTwips),
                      std::max(frameH + 2 * kMargin + kStatusH, heightTwips)};
    view.scroll(*grid, 0);  // the first row shown stays within the rows there are
}

}  // namespace host::ui
