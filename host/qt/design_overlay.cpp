// Paints design mode over a form's page: outlines, names, selection marks, the
// place a drag would put the objects, and the properties panel.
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

QString qs(const std::string& s) { return QString::fromStdString(s); }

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

// The object whose properties the panel shows; null when none is selected.
UIObject* selectedIn(const ui::Form& form) {
    const ui::DesignSession* d = ui::designOf(form);
    return d ? d->selected() : nullptr;
}

// The rows the panel shows: the design model's properties of the selected
// object (every key of its file entry).
std::vector<std::pair<std::string, std::string>> panelRows(ui::Form& form) {
    UIObject* selected = selectedIn(form);
    if (!selected) return {};
    return ui::designOf(form)->model().properties(selected->name());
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
    if (!selectedIn(form)) {
        p.setFont(font);
        p.drawText(QRect(l.x, y, l.w, l.panel.bottom() - y), int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap),
                   ui::designOf(form) ? "Click an object to see its properties; double-click one to change it."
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

void paintDesignOverlay(ui::Form& form, const Scale& s, QPainter& p) {
    UIObject* page = form.page();
    if (!page) return;
    page->forEach([&](UIObject& o) { outline(s, p, o); });
    if (const ui::DesignSession* d = ui::designOf(form)) {
        for (const std::string& n : d->model().selection())
            if (UIObject* o = form.object(n)) selectionMarks(s, p, *o);
        preview(s, p, d->preview);
    }
    properties(form, s, p, *page);
}

std::optional<std::string> propertyAt(ui::Form& form, const Scale& s, QPoint at, const QPaintDevice* device) {
    UIObject* page = form.page();
    if (!page || !selectedIn(form)) return std::nullopt;
    QFontMetrics fm(panelFont(), const_cast<QPaintDevice*>(device));
    const PanelLayout l = panelLayout(s, *page, fm);
    if (!l.panel.contains(at) || at.y() < l.y0) return std::nullopt;
    const auto rows = panelRows(form);
    std::size_t i = static_cast<std::size_t>((at.y() - l.y0) / l.rowH);
    if (i >= rows.size()) return std::nullopt;
    return rows[i].first;
}

}  // namespace host::qt
