// Paints design mode over a form's page: outlines, names, selection marks, the
// place a drag would put the objects, tab order numbers, and the properties
// panel (the selected object's, else the document's own).
#include "host/qt/design_overlay.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>

#include "host/qt/form_painter.h"
#include "host/ui/documents/design_session.h"

namespace host::qt {

using ui::ObjectKind;
using host::Rect;
using ui::UIObject;

namespace {

// Paints design mode in layers and answers which panel row lies under a point. Outlines go first,
// then selection marks, the drag preview and tab order badges over them, and last the panel with
// its two lists. The painters and the lookups propertyAt and fieldAt share panelLayout, panelRows
// and fieldRows, so the index worked out from a mouse position names the row painted there. A
// change to row height, row order or a list's starting line must therefore reach both sides.
// Nothing is kept between calls: layout and rows are built again each time from the form, the
// scale and the font.
QString qs(const std::string& s) { return QString::fromStdString(s); }

QRect nameTag(const QRect& r, const QString& name, const QFontMetrics& fm, const QRect& page, bool inside) {
    const int w = fm.horizontalAdvance(name) + 4, h = fm.height();
    // A band strip's label sits in its own strip; an object's name above it,
    // clear of its text (below it where the page ends above).
    if (inside) return QRect(r.left() + 1, r.top() + 1, w, h);
    // With a text height of 10 on a page starting at 0, an object at 40 gets its tag at 30, while
    // one at 5 has no room above and gets it below its bottom edge.
    if (r.top() - h >= page.top()) return QRect(r.left(), r.top() - h, w, h);
    return QRect(r.left(), r.bottom() + 1, w, h);
}

// Runs for every object on the page, the page itself excepted. The painter's state is saved and
// restored on each path out, so pens and fonts do not leak into the next object.
void outline(const Scale& s, QPainter& p, UIObject& o, const ui::DesignSession* d, const QRect& page) {
    if (o.kind() == ObjectKind::Page) return;
    QRect r = s.px(o.pageRect());
    QPen pen(palette::outline);
    pen.setStyle(Qt::DashLine);
    p.save();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // drawRect with a thin pen reaches one pixel beyond the rectangle's size, so it is shrunk to
    // keep the line inside the object.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    // Without a session, everything counts as designed and gets its name outside its outline.
    const bool designed = !d || d->designs(o);
    const bool selected = d && std::find(d->model().selection().begin(), d->model().selection().end(), o.name()) !=
                                   d->model().selection().end();
    // With names switched off, a selected object still shows its own, and so do those the session
    // does not design, such as band strips.
    if (designed && d && !d->showNames && !selected) {
        p.restore();
        return;
    }
    QFont f = toQFont(host::Font{"Arial", 6, false, false});
    QFontMetrics fm(f, p.device());
    QRect tag = nameTag(r, qs(o.name()), fm, page, !designed);
    // Partly transparent, so what the tag covers still shows through.
    QColor back(255, 255, 255, 200);
    p.fillRect(tag, back);
    p.setFont(f);
    p.setPen(palette::outline);
    p.drawText(tag, int(Qt::AlignCenter), qs(o.name()));
    p.restore();
}

// Tab order mode: each object's place in the order on a badge at its top left.
void tabNumbers(const Scale& s, QPainter& p, ui::Form& form, const ui::DesignSession& d) {
    QFont f = toQFont(host::Font{"Arial", 8, true, false});
    QFontMetrics fm(f, p.device());
    p.save();
    p.setFont(f);
    for (auto& [name, n] : d.tabNumbers())
        if (UIObject* o = form.object(name)) {
            QRect r = s.px(o->pageRect());
            const QString t = QString::number(n);
            // Eight pixels more than the number's width leave four on each side once it is
            // centred.
            QRect badge(r.left(), r.top(), fm.horizontalAdvance(t) + 8, fm.height() + 2);
            p.fillRect(badge, palette::selection);
            p.setPen(Qt::white);
            p.drawText(badge, int(Qt::AlignCenter), t);
        }
    p.restore();
}

void selectionMarks(const Scale& s, QPainter& p, UIObject& o) {
    QRect r = s.px(o.pageRect());
    p.save();
    p.setPen(QPen(palette::selection, 2));
    p.setBrush(Qt::NoBrush);
    // The line is two pixels wide and drawn around its path; moving the path in by one keeps it
    // from spilling over the object's edge.
    p.drawRect(r.adjusted(1, 1, -1, -1));
    // The squares shrink with the zoom but never below four pixels, so they stay visible.
    int h = std::max(4, s.px(75));
    // Each square is centred on its corner: a size of 8 at x 100 starts at 96. All four look
    // alike, but only the bottom right one resizes.
    for (QPoint c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        p.fillRect(QRect(c.x() - h / 2, c.y() - h / 2, h, h), palette::selection);
    p.restore();
}

// The object whose properties the panel shows; null when none is selected.
UIObject* selectedIn(const ui::Form& form) {
    const ui::DesignSession* d = ui::designOf(form);
    return d ? d->selected() : nullptr;
}

// The rows the panel shows: every property of the selected object's kind
// (defaults where the file sets none), else the document's own properties.
std::vector<std::pair<std::string, std::string>> panelRows(ui::Form& form) {
    const ui::DesignSession* d = ui::designOf(form);
    if (!d) return {};
    std::vector<std::pair<std::string, std::string>> rows;
    if (UIObject* selected = selectedIn(form)) {
        // The suffix is for display only; clicks use the key, and the editor reads the plain value
        // from the session again.
        for (auto& r : d->propertyRows(selected->name())) rows.emplace_back(r.key, r.set ? r.value : r.value + "  (default)");
        return rows;
    }
    for (const std::string& key : d->documentProperties()) {
        // A property missing from the document still gets a row, so it can be clicked and given a
        // value.
        const auto* v = d->model().at(key);
        rows.emplace_back(key, !v ? "(not set)" : v->is_string() ? v->get<std::string>() : v->dump());
    }
    return rows;
}

// Measures in pixels of the painted page. y0 is the top of the first property row, and keyW
// includes the gap before the values.
struct PanelLayout {
    QRect panel;
    int x = 0, y0 = 0, w = 0, keyW = 0, rowH = 0, pad = 0, titleH = 0;
    int fieldsTop = 0;  // where the field list begins, in the panel's lower part
};

// The field list's rows: a table's label, then its fields (table, field).
struct FieldRow {
    // The table holds the label rather than the name, for headings and fields alike, and the
    // session's picked field is compared in that form.
    std::string table, field;
    bool heading = false;
};

std::vector<FieldRow> fieldRows(const ui::Form& form) {
    std::vector<FieldRow> rows;
    const ui::DesignSession* d = ui::designOf(form);
    if (!d) return rows;
    for (const ui::FieldTable& t : d->fieldList()) {
        // A heading takes up a row like a field does, even for a table without fields, so
        // positions divide evenly into indexes.
        rows.push_back({t.label, "", true});
        for (auto& [name, type] : t.fields) rows.push_back({t.label, name, false});
    }
    return rows;
}

// The metrics must be those of panelFont in every caller; other metrics would move the rows away
// from where the lookups expect them.
PanelLayout panelLayout(const Scale& s, UIObject& page, const QFontMetrics& fm) {
    PanelLayout l;
    l.panel = s.px(Rect{page.rect.w, 0, kPropertiesPanelTwips, std::max(page.rect.h, kPropertiesPanelMinHeightTwips)});
    l.pad = s.px(90);
    l.x = l.panel.left() + l.pad;
    l.w = l.panel.width() - 2 * l.pad;
    l.titleH = fm.height() + 4;
    // With the panel at 0, a padding of 6 and a title height of 18, the first row starts at 30.
    l.y0 = l.panel.top() + l.pad + l.titleH + l.pad;
    l.keyW = l.w / 2;
    l.rowH = fm.height() + 2;
    // The field list fills the panel from below, taking at most its lower third.
    const int rows = static_cast<int>(fieldRows(*page.form()).size());
    // The later of two starts wins. In a panel 900 high at 0, with padding 6, rows of 16 and a
    // title of 18, ten rows start at 699 and just fill the space below; forty would need to start
    // at 219, so the list begins at 600 and is cut at the bottom.
    l.fieldsTop = std::max(l.panel.top() + l.panel.height() * 2 / 3,
                           l.panel.bottom() - l.pad - (rows + 1) * l.rowH - l.titleH);
    return l;
}

QFont panelFont() { return toQFont(host::Font{"Arial", 8, false, false}); }

void properties(ui::Form& form, const Scale& s, QPainter& p, UIObject& page) {
    QFont titleFont = toQFont(host::Font{"Arial", 9, true, false});
    QFont font = panelFont();
    QFont keyFont = toQFont(host::Font{"Arial", 8, true, false});
    QFontMetrics fm(font, p.device());
    const PanelLayout l = panelLayout(s, page, fm);
    p.fillRect(l.panel, palette::panel);
    p.fillRect(QRect(l.panel.left(), l.panel.top(), 1, l.panel.height()), palette::shadow);
    p.setPen(Qt::black);
    p.setFont(titleFont);
    const ui::DesignSession* d = ui::designOf(form);
    const char* title = selectedIn(form) || !d ? "Properties" : d->report ? "Report properties" : "Form properties";
    p.drawText(QRect(l.x, l.panel.top() + l.pad, l.w, l.titleH), int(Qt::AlignLeft | Qt::AlignVCenter), title);
    int y = l.y0;
    // Without a session there are no rows, so a hint takes their place and the painting ends here.
    if (!selectedIn(form) && !d) {
        p.setFont(font);
        p.drawText(QRect(l.x, y, l.w, l.panel.bottom() - y), int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap),
                   ui::designOf(form) ? "Click an object to see its properties; double-click one to change it."
                                      : "Click an object to see its properties.");
        return;
    }
    // Two columns: a key cut to its column, a gap, then the value cut to the rest.
    QFontMetrics keyMetrics(keyFont, p.device());
    const int gap = l.pad;
    for (auto& [key, value] : panelRows(form)) {
        // A row that would come closer than the padding to the field list is left out, as are
        // those after it.
        if (y + fm.height() > l.fieldsTop - l.pad) break;
        p.setFont(keyFont);
        // The key gives up the gap from its own column: of a width of 200 with a gap of 6, the key
        // has 94 pixels and the value 100.
        p.drawText(QRect(l.x, y, l.keyW - gap, fm.height()), int(Qt::AlignLeft | Qt::AlignVCenter),
                   keyMetrics.elidedText(qs(key), Qt::ElideRight, l.keyW - gap));
        p.setFont(font);
        QString v = fm.elidedText(qs(value), Qt::ElideRight, l.w - l.keyW);
        p.drawText(QRect(l.x + l.keyW, y, l.w - l.keyW, fm.height()), int(Qt::AlignLeft | Qt::AlignVCenter), v);
        y += l.rowH;
    }
}

// The field list: the data model's tables and their fields, to drag onto the
// design (or pick and press Enter).
void fieldList(ui::Form& form, const Scale& s, QPainter& p, UIObject& page) {
    const ui::DesignSession* d = ui::designOf(form);
    if (!d) return;
    QFont font = panelFont();
    QFont bold = toQFont(host::Font{"Arial", 8, true, false});
    QFontMetrics fm(font, p.device());
    const PanelLayout l = panelLayout(s, page, fm);
    p.fillRect(QRect(l.panel.left() + 1, l.fieldsTop, l.panel.width(), 1), palette::shadow);
    p.setPen(Qt::black);
    p.setFont(toQFont(host::Font{"Arial", 9, true, false}));
    p.drawText(QRect(l.x, l.fieldsTop + 2, l.w, l.titleH), int(Qt::AlignLeft | Qt::AlignVCenter), "Fields");
    // fieldAt starts its rows at the same sum; both must change together.
    int y = l.fieldsTop + 2 + l.titleH;
    for (const FieldRow& r : fieldRows(form)) {
        if (y + fm.height() > l.panel.bottom()) break;
        // The table label is compared as well as the name, since two tables may have fields of the
        // same name.
        const bool picked = !r.heading && d->pickedField &&
                            d->pickedField->first == r.table && d->pickedField->second == r.field;
        QRect row(l.x, y, l.w, fm.height());
        if (picked) p.fillRect(row, palette::highlight);
        p.setPen(picked ? Qt::white : Qt::black);
        p.setFont(r.heading ? bold : font);
        const int indent = r.heading ? 0 : l.pad * 2;
        p.drawText(row.adjusted(indent, 0, 0, 0), int(Qt::AlignLeft | Qt::AlignVCenter),
                   fm.elidedText(qs(r.heading ? r.table : r.field), Qt::ElideRight, l.w - indent));
        y += l.rowH;
    }
}

void preview(const Scale& s, QPainter& p, const std::vector<Rect>& rects) {
    p.save();
    QPen pen(palette::selection, 1, Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (const Rect& r : rects) p.drawRect(s.px(r).adjusted(0, 0, -1, -1));
    p.restore();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> designPanelRows(ui::Form& form) { return panelRows(form); }

void paintDesignOverlay(ui::Form& form, const Scale& s, QPainter& p) {
    UIObject* page = form.page();
    if (!page) return;
    const ui::DesignSession* d = ui::designOf(form);
    const QRect pageRect = s.px(page->rect);
    // Outlines come first so that the marks, the preview and the badges are not covered by them.
    page->forEach([&](UIObject& o) { outline(s, p, o, d, pageRect); });
    if (d) {
        for (const std::string& n : d->model().selection())
            if (UIObject* o = form.object(n)) selectionMarks(s, p, *o);
        preview(s, p, d->preview);
        if (d->tabOrderMode) tabNumbers(s, p, form, *d);
    }
    // Drawn even without a session, which leaves only the title and the hint; the field list then
    // draws nothing.
    properties(form, s, p, *page);
    fieldList(form, s, p, *page);
}

std::optional<std::pair<std::string, std::string>> fieldAt(ui::Form& form, const Scale& s, QPoint at,
                                                           const QPaintDevice* device) {
    UIObject* page = form.page();
    if (!page || !ui::designOf(form)) return std::nullopt;
    QFontMetrics fm(panelFont(), const_cast<QPaintDevice*>(device));
    const PanelLayout l = panelLayout(s, *page, fm);
    const int y0 = l.fieldsTop + 2 + l.titleH;
    // Points above the first row must be refused before the division, since a negative distance
    // would turn into a huge index.
    if (!l.panel.contains(at) || at.y() < y0) return std::nullopt;
    const auto rows = fieldRows(form);
    // With the first row at 620 and rows of 16, a point at 655 is 35 below it and gives index 2,
    // the third row.
    std::size_t i = static_cast<std::size_t>((at.y() - y0) / l.rowH);
    if (i >= rows.size() || rows[i].heading) return std::nullopt;
    return std::pair{rows[i].table, rows[i].field};
}

std::optional<std::string> propertyAt(ui::Form& form, const Scale& s, QPoint at, const QPaintDevice* device) {
    UIObject* page = form.page();
    if (!page || !ui::designOf(form)) return std::nullopt;
    QFontMetrics fm(panelFont(), const_cast<QPaintDevice*>(device));
    const PanelLayout l = panelLayout(s, *page, fm);
    if (!l.panel.contains(at) || at.y() < l.y0) return std::nullopt;
    // The strip of padding above the field list belongs to neither list.
    if (at.y() >= l.fieldsTop - l.pad) return std::nullopt;
    const auto rows = panelRows(form);
    std::size_t i = static_cast<std::size_t>((at.y() - l.y0) / l.rowH);
    // The space below the last property names nothing.
    if (i >= rows.size()) return std::nullopt;
    return rows[i].first;
}

}  // namespace host::qt
