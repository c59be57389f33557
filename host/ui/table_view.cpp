/*
 * Builds a form for viewing a table without a form file: a page holding one grid bound to the
 * table, with a status line under it. The sizes are worked out first, because the page and the
 * grid need the total column width before a column exists. One pass over the fields then fills a
 * header and a single record side by side, and the finished parts are handed to the form from the
 * inside out.
 */
#include "host/ui/table_view.h"

#include <algorithm>

#include "host/ui/form_file.h"

namespace host::ui {

namespace {
const int kMargin = 60;
const int kHeaderH = 300;
const int kRowH = 270;
const int kScrollW = 180;
const int kCharW = 110;
const int kStatusH = 240;

// The width follows the field type but does not fall below the length of the name, counted in
// bytes. An A40 field "Value" is clamped to 30 characters, giving 30 * 110 + 120 = 3420; an A1
// field "Category" is raised to 4, then to its 8 letters, giving 1000.
int columnWidth(const data::FieldDef& f) {
    int chars = 10;
    switch (f.type.code) {
        case 'A': chars = std::clamp(f.type.width, 4, 30); break;
        case 'D': chars = 10; break;
        case 'T': chars = 8; break;
        case 'L': chars = 6; break;
        default: chars = 10; break;
    }
    chars = std::max<int>(chars, static_cast<int>(f.name.size()));
    return chars * kCharW + 120;
}
}  // namespace

std::unique_ptr<Form> buildTableView(const std::string& hostName, const data::Structure& structure,
                                     const std::string& title) {
    auto form = FormLoader::empty("TableView", title.empty() ? hostName : title);
    form->isDocument = true;
    form->hostName = hostName;
    DataModelTable dm;
    dm.table = hostName;
    form->dataModel.push_back(dm);

    // This sum must use the same function as the layout loop below, so that x ends exactly at
    // rowsW.
    int rowsW = 0;
    for (auto& f : structure.fields) rowsW += columnWidth(f);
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
    header->rect = {0, 0, rowsW, kHeaderH};
    header->fill = Color{192, 192, 192};
    auto record = std::make_unique<UIObject>(ObjectKind::Record, "Row");
    // Child positions count from the parent: the record starts below the header, yet its fields
    // sit at y 0.
    record->rect = {0, kHeaderH, rowsW, kRowH};
    int x = 0;
    for (auto& f : structure.fields) {
        int w = columnWidth(f);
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
        record->add(std::move(field));
        x += w;
    }
    frame->add(std::move(header));
    frame->add(std::move(record));
    FormLoader::adopt(*form, *page, std::move(frame));

    // "Record n of m (Edit)" under the grid.
    auto status = std::make_unique<UIObject>(ObjectKind::Text, "Status");
    // Starts 30 below the grid and is 30 shorter than its strip, so kMargin remains free under it.
    status->rect = {kMargin, kMargin + frameH + 30, frameW, kStatusH - 30};
    status->font = Font{"Arial", 8, false, false};
    status->statusLine = true;
    FormLoader::adopt(*form, *page, std::move(status));
    return form;
}

}  // namespace host::ui
