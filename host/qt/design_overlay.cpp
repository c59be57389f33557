#include "host/qt/design_overlay.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <sstream>

#include "host/qt/form_painter.h"

namespace host::qt {

using ui::ObjectKind;
using ui::Rect;
using ui::UIObject;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

std::string colorText(const ui::Color& c) {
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
    QFont f = toQFont(ui::Font{"Arial", 6, false, false});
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

void properties(ui::Form& form, const Scale& s, QPainter& p, UIObject& page) {
    QRect panel = s.px(Rect{page.rect.w, 0, kPropertiesPanelTwips,
                            std::max(page.rect.h, kPropertiesPanelMinHeightTwips)});
    p.fillRect(panel, palette::panel);
    p.fillRect(QRect(panel.left(), panel.top(), 1, panel.height()), palette::shadow);
    QFont titleFont = toQFont(ui::Font{"Arial", 9, true, false});
    QFont font = toQFont(ui::Font{"Arial", 8, false, false});
    QFont keyFont = toQFont(ui::Font{"Arial", 8, true, false});
    QFontMetrics fm(font, p.device());
    int pad = s.px(90);
    int x = panel.left() + pad, y = panel.top() + pad;
    int w = panel.width() - 2 * pad;
    p.setPen(Qt::black);
    p.setFont(titleFont);
    p.drawText(QRect(x, y, w, fm.height() + 4), int(Qt::AlignLeft | Qt::AlignVCenter), "Properties");
    y += fm.height() + pad;
    if (!form.selected) {
        p.setFont(font);
        p.drawText(QRect(x, y, w, panel.bottom() - y), int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap),
                   "Click an object to see its properties.");
        return;
    }
    int keyW = w * 2 / 5;
    for (auto& [key, value] : propertiesOf(*form.selected)) {
        if (y + fm.height() > panel.bottom()) break;
        p.setFont(keyFont);
        p.drawText(QRect(x, y, keyW, fm.height()), int(Qt::AlignLeft | Qt::AlignVCenter), qs(key));
        p.setFont(font);
        QString v = fm.elidedText(qs(value), Qt::ElideRight, w - keyW);
        p.drawText(QRect(x + keyW, y, w - keyW, fm.height()), int(Qt::AlignLeft | Qt::AlignVCenter), v);
        y += fm.height() + 2;
    }
}

}  // namespace

void paintDesignOverlay(ui::Form& form, const Scale& s, QPainter& p) {
    UIObject* page = form.page();
    if (!page) return;
    page->forEach([&](UIObject& o) { outline(s, p, o); });
    if (form.selected) selectionMarks(s, p, *form.selected);
    properties(form, s, p, *page);
}

}  // namespace host::qt
