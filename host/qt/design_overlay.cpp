// Paints design mode over a form's page: outlines, names, selection marks, the
// place a drag would put the objects, and the properties panel.
#include "host/qt/design_overlay.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <sstream>

#include "host/qt/form_painter.h"
#include "host/ui/design_session.h"

namespace host::qt {

using ui::ObjectKind;
using host::Rect;
using ui::UIObject;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

std::string colorText(const host::Color& c) {
    return "RGB(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

void outline(const Scale& s, QPainter& p, UIObject& o) {
    if (o.kind() == ObjectKind::Page) return;
    QRect r = s.px(o.pageRect());
    QPen pen(palette::outline);
    pen.setStyle(Qt::DashLine);
    p.save();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    // The name on a tag at the top left, readable over what the object shows.
    QFont f = toQFont(host::Font{"Arial", 6, false, false});
    QFontMetrics fm(f, p.device());
    QRect tag(r.left() + 1, r.top() + 1, fm.horizontalAdvance(qs(o.name())) + 4, fm.height());
    QColor back(255, 255, 255, 200);
    p.fillRect(tag, back);
    p.setFont(f);
    p.setPen(palette::outline);
    p.drawText(tag, int(Qt::AlignCenter), qs(o.name()));
    p.restore();
}

void selectionMarks(const Scale& s, QPainter& p, UIObject& o) {
    QRect r = s.px(o.pageRect());
    p.save();
    p.setPen(QPen(palette::selection, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(1, 1, -1, -1));
    int h = std::max(4, s.px(75));
    for (QPoint c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        p.fillRect(QRect(c.x() - h / 2, c.y() - h / 2, h, h), palette::selection);
    p.restore();
}

std::vector<std::pair<std::string, std::string>> propertiesOf(UIObject& o) {
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back("Name", o.name());
    out.emplace_back("Kind", ui::objectKindName(o.kind()));
    out.emplace_back("x, y", std::to_string(o.rect.x) + ", " + std::to_string(o.rect.y));
    out.emplace_back("w, h", std::to_string(o.rect.w) + ", " + std::to_string(o.rect.h));
    if (o.parent() && o.parent()->kind() != ObjectKind::Form) out.emplace_back("In", o.parent()->name());
    if (!o.text.empty()) out.emplace_back("Text", "\"" + o.text + "\"");
    for (size_t i = 0; i < o.lines.size(); ++i)
        out.emplace_back("Line " + std::to_string(i + 1), "\"" + o.lines[i].text + "\"");
    if (o.kind() == ObjectKind::Text || o.isFieldLike()) {
        std::ostringstream f;
        f << o.font.family << " " << o.font.points << " pt" << (o.font.bold ? " bold" : "")
          << (o.font.italic ? " italic" : "");
        out.emplace_back("Font", f.str());
        out.emplace_back("Align", o.alignment);
    }
    out.emplace_back("Fill", o.fill ? colorText(*o.fill) : "none");
    if (o.frame.style != 0)
        out.emplace_back("Frame", "style " + std::to_string(o.frame.style) + ", " + colorText(o.frame.color) +
                                      ", " + std::to_string(o.frame.thickness) + " thick");
    else
        out.emplace_back("Frame", "none");
    if (o.isBound()) out.emplace_back("Field", o.boundField);
    if (!o.table.empty()) out.emplace_back("Table", o.table);
    if (o.readOnly) out.emplace_back("Read-only", "yes");
    if (!o.items.empty()) out.emplace_back("Items", std::to_string(o.items.size()));
    if (!o.children().empty()) out.emplace_back("Objects", std::to_string(o.children().size()));
    return out;
}

// The rows the panel shows: the design model's properties of the selected
// object (every key of its file entry), else what the tree knows of it.
std::vector<std::pair<std::string, std::string>> panelRows(ui::Form& form) {
    if (!form.selected) return {};
    if (form.design) return form.design->model().properties(form.selected->name());
    return propertiesOf(*form.selected);
}

struct PanelLayout {
    QRect panel;
    int x = 0, y0 = 0, w = 0, keyW = 0, rowH = 0, pad = 0, titleH = 0;
};

PanelLayout panelLayout(const Scale& s, UIObject& page, const QFontMetrics& fm) {
    PanelLayout l;
    l.panel = s.px(Rect{page.rect.w, 0, kPropertiesPanelTwips, std::max(page.rect.h, kPropertiesPanelMinHeightTwips)});
    l.pad = s.px(90);
    l.x = l.panel.left() + l.pad;
    l.w = l.panel.width() - 2 * l.pad;
    l.titleH = fm.height() + 4;
    l.y0 = l.panel.top() + l.pad + l.titleH + l.pad;
    l.keyW = l.w * 2 / 5;
    l.rowH = fm.height() + 2;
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
    p.drawText(QRect(l.x, l.panel.top() + l.pad, l.w, l.titleH), int(Qt::AlignLeft | Qt::AlignVCenter), "Properties");
    int y = l.y0;
    if (!form.selected) {
        p.setFont(font);
        p.drawText(QRect(l.x, y, l.w, l.panel.bottom() - y), int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap),
                   form.design ? "Click an object to see its properties; double-click one to change it."
                               : "Click an object to see its properties.");
        return;
    }
    for (auto& [key, value] : panelRows(form)) {
        if (y + fm.height() > l.panel.bottom()) break;
        p.setFont(keyFont);
        p.drawText(QRect(l.x, y, l.keyW, fm.height()), int(Qt::AlignLeft | Qt::AlignVCenter), qs(key));
        p.setFont(font);
        QString v = fm.elidedText(qs(value), Qt::ElideRight, l.w - l.keyW);
        p.drawText(QRect(l.x + l.keyW, y, l.w - l.keyW, fm.height()), int(Qt::AlignLeft | Qt::AlignVCenter), v);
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
    page->forEach([&](UIObject& o) { outline(s, p, o); });
    if (form.design) {
        for (const std::string& n : form.design->model().selection())
            if (UIObject* o = form.object(n)) selectionMarks(s, p, *o);
        preview(s, p, form.design->preview);
    } else if (form.selected) {
        selectionMarks(s, p, *form.selected);
    }
    properties(form, s, p, *page);
}

std::optional<std::string> propertyAt(ui::Form& form, const Scale& s, QPoint at, const QPaintDevice* device) {
    UIObject* page = form.page();
    if (!page || !form.selected) return std::nullopt;
    QFontMetrics fm(panelFont(), const_cast<QPaintDevice*>(device));
    const PanelLayout l = panelLayout(s, *page, fm);
    if (!l.panel.contains(at) || at.y() < l.y0) return std::nullopt;
    const auto rows = panelRows(form);
    std::size_t i = static_cast<std::size_t>((at.y() - l.y0) / l.rowH);
    if (i >= rows.size()) return std::nullopt;
    return rows[i].first;
}

}  // namespace host::qt
