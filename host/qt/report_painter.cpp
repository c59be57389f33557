// Paints one laid-out report page on a painter in twips, fonts sized in twips
// too, so the page is the same on screen, in a PDF and on paper.
#include "host/qt/report_painter.h"

#include <QPen>

namespace host::qt {

using report::PageItem;

namespace {

QColor color(const host::Color& c) { return QColor(c.r, c.g, c.b); }

QFont twipFont(const host::Font& f) {
    QFont q(QString::fromStdString(f.family.empty() ? "Arial" : f.family));
    q.setPixelSize(std::max(1, static_cast<int>(std::lround((f.points > 0 ? f.points : 8) * 20))));
    q.setBold(f.bold);
    q.setItalic(f.italic);
    return q;
}

Qt::Alignment alignOf(const std::string& a) {
    Qt::Alignment h = a == "center" ? Qt::AlignHCenter : a == "right" ? Qt::AlignRight : Qt::AlignLeft;
    return h | Qt::AlignVCenter;
}

// The painter's font and pen change only when an item needs other ones. A
// text that does not fit its box is clipped to it by drawText itself (no
// Qt::TextDontClip), so texts are not measured beforehand: measuring one
// costs as much as drawing it.
class TextState {
public:
    explicit TextState(QPainter& p) : p_(p) {}

    void draw(const PageItem& item) {
        const report::ReportObject& o = *item.object;
        // The remembered font points into the last drawn item's object, so the page must outlive
        // this state.
        if (!font_ || !same(*font_, o.font)) {
            font_ = &o.font;
            p_.setFont(twipFont(o.font));
        }
        QColor c = color(o.textColor);
        if (!penSet_ || c != pen_) {
            pen_ = c;
            penSet_ = true;
            p_.setPen(c);
        }
        QRectF r(item.rect.x, item.rect.y, item.rect.w, item.rect.h);
        p_.drawText(r, int(alignOf(o.alignment)), QString::fromStdString(item.text));
    }

private:
    static bool same(const host::Font& a, const host::Font& b) {
        return a.points == b.points && a.bold == b.bold && a.italic == b.italic && a.family == b.family;
    }
    QPainter& p_;
    const host::Font* font_ = nullptr;
    QColor pen_;
    bool penSet_ = false;
};

}  // namespace

void paintReportPage(QPainter& p, const report::Page& page) {
    TextState text(p);
    for (const PageItem& item : page.items) {
        const report::ReportObject& o = *item.object;
        QRectF r(item.rect.x, item.rect.y, item.rect.w, item.rect.h);
        switch (item.kind) {
            case PageItem::Kind::Box: {
                if (o.fill) p.fillRect(r, color(*o.fill));
                if (o.frame.style != 0) {
                    QPen pen(color(o.frame.color), std::max(1, o.frame.thickness));
                    pen.setJoinStyle(Qt::MiterJoin);
                    // Restoring brings back the pen that TextState believes is set; without it the
                    // next text of an unchanged colour would be drawn with the frame's pen.
                    p.save();
                    p.setPen(pen);
                    p.setBrush(Qt::NoBrush);
                    // A stroke is centred on its path, so the path moves in by half the pen: a 20
                    // wide frame on a box from 0 to 200 runs from 10 to 190 and stays inside it.
                    double half = pen.widthF() / 2;
                    p.drawRect(r.adjusted(half, half, -half, -half));
                    p.restore();
                }
                break;
            }
            case PageItem::Kind::Line: {
                QPen pen(o.frame.style != 0 ? color(o.frame.color) : QColor(Qt::black), std::max(1, o.frame.thickness));
                p.save();
                p.setPen(pen);
                p.drawLine(QPointF(r.left(), r.top()), QPointF(r.left() + r.width(), r.top() + r.height()));
                p.restore();
                break;
            }
            case PageItem::Kind::Text:
                if (o.fill) p.fillRect(r, color(*o.fill));
                if (!item.text.empty()) text.draw(item);
                break;
        }
    }
}

QImage reportPageImage(const report::Page& page, const report::Paper& paper, double pixelsPerTwip) {
    // A page 12240 twips wide at 1/15 gives 816 pixels. The minimum of 1 avoids a null image,
    // which could not be painted on.
    int w = std::max(1, static_cast<int>(std::lround(paper.pageWidth() * pixelsPerTwip)));
    int h = std::max(1, static_cast<int>(std::lround(paper.pageHeight() * pixelsPerTwip)));
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(pixelsPerTwip, pixelsPerTwip);
    paintReportPage(p, page);
    return img;
}

}  // namespace host::qt
