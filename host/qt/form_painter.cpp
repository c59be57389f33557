// Paints a form's page from its object tree and state (values, focus, caret,
// current rows, pressed button), with no state of its own.
#include "host/qt/form_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "host/core/text.h"
#include "host/qt/design_overlay.h"
#include "host/ui/runtime.h"

namespace host::qt {

using ui::ObjectKind;
using host::Rect;
using ui::UIObject;

// Turns a form's object tree into pixels by walking it from the page down, parents before
// children, with each object's rectangle taken relative to its parent's corner. paintForm prepares
// the image and hands it to a FormPainter, whose object() converts the rectangle to pixels and
// picks a routine by kind. Table frames read their rows from the binding and run the record's
// objects once per row, passing a RowState down so that fields show that row's values. Later
// painting covers earlier painting, so the order is fill, frame, contents, focus mark, with the
// design overlay last of all.
QFont toQFont(const host::Font& f) {
    QFont q(QString::fromStdString(f.family.empty() ? "Arial" : f.family));
    // QFont takes only sizes above zero, so a font without a size falls back to 8 points.
    q.setPointSizeF(f.points > 0 ? f.points : 8);
    q.setBold(f.bold);
    q.setItalic(f.italic);
    return q;
}

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Moves a rectangle from its parent's coordinates to the page's; dx and dy are the parent's own
// corner on the page.
Rect offset(const Rect& r, int dx, int dy) { return {r.x + dx, r.y + dy, r.w, r.h}; }

// An empty or unknown alignment counts as left.
Qt::Alignment horizontal(const std::string& a) {
    if (a == "center" || a == "centre") return Qt::AlignHCenter;
    if (a == "right") return Qt::AlignRight;
    return Qt::AlignLeft;
}

// One row of a table frame while its record's objects are painted.
struct RowState {
    // Points into the rows that tableFrame() has just read, so it holds no longer than that call.
    const data::Record* values = nullptr;
    const data::Structure* structure = nullptr;
    bool current = false;
    bool highlighted = false;  // its fields are painted in the highlight colour
    // Has a meaning only while `highlighted` is set.
    QColor highlight;
};

// Lives for one paint. It keeps references to the form and the painter, so both must outlast it.
class FormPainter {
public:
    // In design mode focus_ stays null even if the form has a focus. The comparisons with focus_
    // then fail, which keeps carets, selections and focus marks out of a design.
    FormPainter(ui::Form& form, const Scale& s, QPainter& p) : form_(form), s_(s), p_(p) {
        design_ = form.mode == ui::FormMode::Design;
        focus_ = design_ ? nullptr : form.focus();
    }

    void page(UIObject& page) {
        QRect r = s_.px(page.rect);
        if (page.fill) p_.fillRect(r, toQColor(*page.fill));
        // The page's own corner is the first offset; from here on each level adds its own.
        children(page, page.rect.x, page.rect.y, nullptr);
        if (design_) paintDesignOverlay(form_, s_, p_);
    }

private:
    // ---------------------------------------------------------------- helpers

    void edges(QRect r, int rings, const QColor& tl, const QColor& br) {
        // Draws one-pixel rings from the outside in, top and left first. Bottom and right come
        // second and so own the two corners they share with them. A rectangle too small for all
        // its rings stops the loop once it has shrunk to nothing.
        for (int k = 0; k < rings && r.width() > 0 && r.height() > 0; ++k) {
            p_.fillRect(QRect(r.left(), r.top(), r.width(), 1), tl);
            p_.fillRect(QRect(r.left(), r.top(), 1, r.height()), tl);
            p_.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), br);
            p_.fillRect(QRect(r.right(), r.top(), 1, r.height()), br);
            r.adjust(1, 1, -1, -1);
        }
    }

    // Style 5 a plain line in the frame's colour; 10 a sunken edge; 11 a
    // raised edge. The frame's colour is the inner dark line of the sunken
    // edge and the outer dark line of the raised one.
    void frame(QRect r, const host::Frame& f) {
        if (f.style == 0) return;
        // The outermost ring has fixed colours in styles 10 and 11 and the rest share n - 1: at a
        // thickness of 3 pixels a sunken frame is one shadow and white ring round two in the
        // frame's colour and light.
        int n = s_.lineWidth(f.thickness);
        QColor c = toQColor(f.color);
        switch (f.style) {
            case 10:
                edges(r, 1, palette::shadow, Qt::white);
                if (n > 1) edges(r.adjusted(1, 1, -1, -1), n - 1, c, palette::light);
                break;
            case 11:
                edges(r, 1, Qt::white, c);
                if (n > 1) edges(r.adjusted(1, 1, -1, -1), n - 1, palette::light, palette::shadow);
                break;
            default: edges(r, n, c, c); break;
        }
    }

    // Must agree with what frame() paints, because callers shrink their rectangle by it to keep
    // the contents off the frame.
    int border(const UIObject& o) const { return o.frame.style != 0 ? s_.lineWidth(o.frame.thickness) : 0; }

    void bevel(QRect r, bool sunken) {
        if (sunken) {
            edges(r, 1, Qt::black, Qt::white);
            edges(r.adjusted(1, 1, -1, -1), 1, palette::shadow, palette::light);
        } else {
            edges(r, 1, Qt::white, Qt::black);
            edges(r.adjusted(1, 1, -1, -1), 1, palette::light, palette::shadow);
        }
    }

    // With a one-pixel pen, drawRect covers one pixel more than the rectangle's width and height,
    // hence the adjustment before drawing. Below 3 pixels there is no inside left to mark.
    void focusRect(QRect r, const QColor& c = Qt::black) {
        if (r.width() < 3 || r.height() < 3) return;
        QPen pen(c);
        pen.setStyle(Qt::DotLine);
        pen.setWidth(1);
        p_.save();
        p_.setPen(pen);
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(r.adjusted(0, 0, -1, -1));
        p_.restore();
    }

    // Builds the triangle from one-pixel rows. The width is made odd so that it narrows by two a
    // row to a single-pixel tip: a 13 by 13 rectangle gives 6, made 5, and so three rows of 5, 3
    // and 1 pixels. The upward arrow lays the same rows from the bottom.
    void arrow(QRect r, bool down, const QColor& c) {
        int w = std::max(3, std::min(r.width(), r.height()) / 2);
        if (w % 2 == 0) --w;
        int h = (w + 1) / 2;
        int x0 = r.center().x() - w / 2, y0 = r.center().y() - h / 2;
        for (int i = 0; i < h; ++i) {
            int row = down ? y0 + i : y0 + h - 1 - i;
            p_.fillRect(QRect(x0 + i, row, w - 2 * i, 1), c);
        }
    }

    // An unbound field can be typed in at once, while a bound one needs a binding that is in edit
    // mode. field() uses this to choose between a caret and a dotted focus mark.
    bool editable(UIObject& field) {
        if (design_ || field.readOnly || !field.isFieldLike()) return false;
        if (!field.isBound()) return true;
        ui::Binding* b = form_.binding(field);
        return b && b->editMode();
    }

    // ---------------------------------------------------------------- objects

    void children(UIObject& o, int ox, int oy, const RowState* row) {
        for (auto& c : o.children()) object(*c, ox, oy, row);
    }

    // Kinds that end in `return` paint their own children, or leave them to another routine; those
    // that end in `break` get them painted below. Adding a kind to the wrong group would paint its
    // children twice or not at all. The row is passed on, so a field inside a box inside a record
    // still finds its values.
    void object(UIObject& o, int ox, int oy, const RowState* row) {
        Rect abs = offset(o.rect, ox, oy);
        QRect r = s_.px(abs);
        switch (o.kind()) {
            case ObjectKind::Text: text(o, r); break;
            case ObjectKind::Line: line(o, r); break;
            // right() is the last pixel inside the rectangle, so one more means that the text may
            // use the full width.
            case ObjectKind::Field: field(o, r, row, r.right() + 1); break;
            case ObjectKind::DropDown: dropDown(o, abs, r); return;
            case ObjectKind::Button: button(o, abs, r); return;
            case ObjectKind::CheckBox: checkBox(o, abs, r); return;
            case ObjectKind::TableFrame: tableFrame(o, abs, r); return;
            case ObjectKind::Record:
            case ObjectKind::List: return;  // painted by their frame and drop-down field
            default:  // box, header
                if (o.fill) p_.fillRect(r, toQColor(*o.fill));
                frame(r, o.frame);
                break;
        }
        children(o, abs.x, abs.y, row);
    }

    void text(UIObject& o, QRect r) {
        if (o.fill) p_.fillRect(r, toQColor(*o.fill));
        frame(r, o.frame);
        int b = border(o);
        QRect inner = r.adjusted(b, b, -b, -b);
        p_.setPen(toQColor(o.textColor));
        Qt::Alignment h = horizontal(o.alignment);
        if (o.lines.empty()) {
            QFont font = toQFont(o.font);
            p_.setFont(font);
            // A caption is as large as its text: it wraps only where there is room for more lines.
            // A design shows each text cut at its box, as a report prints it.
            int flags = h | Qt::AlignVCenter | (design_ ? 0 : Qt::TextDontClip);
            // Wrapping starts at room for two lines: with a font 14 pixels high, a box 27 high
            // keeps its text on one line and one of 28 wraps it.
            if (inner.height() >= 2 * QFontMetrics(font, p_.device()).height()) flags |= Qt::TextWordWrap;
            p_.drawText(inner, flags, qs(o.statusLine ? form_.statusText() : o.text));
            return;
        }
        // Each line in its own font; a line is never lower than the break
        // that ends it (Arial 10 pt).
        QFontMetrics breakMetrics(toQFont(host::Font{"Arial", 10, false, false}), p_.device());
        // The heights are measured in a first pass because the block is centred as a whole, which
        // needs the total before the first line can be placed.
        std::vector<int> heights;
        int total = 0;
        for (auto& l : o.lines) {
            QFontMetrics fm(toQFont(l.font), p_.device());
            // The height of 100000 leaves the text free to grow downwards, so the width alone
            // decides where it wraps. The flags must match those used for drawing, or the measured
            // height would not fit the drawn lines.
            QRect need = fm.boundingRect(QRect(0, 0, std::max(1, inner.width()), 100000),
                                         int(h | Qt::TextWordWrap), qs(l.text));
            int lh = std::max({need.height(), fm.height(), breakMetrics.height()});
            heights.push_back(lh);
            total += lh;
        }
        // Text higher than its box starts at the top edge and runs out below, rather than losing
        // its first line above.
        int y = inner.top() + std::max(0, (inner.height() - total) / 2);
        for (size_t i = 0; i < o.lines.size(); ++i) {
            p_.setFont(toQFont(o.lines[i].font));
            QRect lr(inner.left(), y, inner.width(), heights[i]);
            p_.drawText(lr, int(h | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextDontClip), qs(o.lines[i].text));
            y += heights[i];
        }
    }

    void line(UIObject& o, QRect r) {
        QColor c = toQColor(o.frame.color);
        int w = s_.lineWidth(o.frame.thickness);
        // The test is on twips, not pixels, so that a slightly slanted line whose height rounds to
        // no pixels is not taken for a level one. The straight cases are filled rectangles, which
        // keep them sharp; the slanted one is antialiased.
        if (o.rect.h == 0) {
            p_.fillRect(QRect(r.left(), r.top(), std::max(1, r.width()), w), c);
        } else if (o.rect.w == 0) {
            p_.fillRect(QRect(r.left(), r.top(), w, std::max(1, r.height())), c);
        } else {
            p_.save();
            p_.setRenderHint(QPainter::Antialiasing, true);
            p_.setPen(QPen(c, w));
            p_.drawLine(r.topLeft(), r.bottomRight());
            p_.restore();
        }
    }

    // A field's value, caret and selection; `textRight` is where its text
    // area ends (a drop-down field's button starts there).
    void field(UIObject& o, QRect r, const RowState* row, int textRight) {
        if (o.fill) p_.fillRect(r, toQColor(*o.fill));
        // One field object stands for its column in all rows, so having the focus isn't enough:
        // inside a table it must also be painted for the current row.
        bool focused = focus_ == &o && (!row || row->current);
        bool edits = focused && editable(o);
        frame(r, o.frame);
        int b = border(o);
        QRect box = r.adjusted(b, b, -b, -b);
        // Ends the box before the drop-down button, and with it the clip, the highlight and the
        // room for the caret.
        box.setRight(std::min(box.right(), textRight - 1));
        // The field being edited stays white within the highlighted row, so that its caret and
        // selection can be seen.
        if (row && row->highlighted) p_.fillRect(box, edits ? QColor(Qt::white) : row->highlight);

        std::string shown;
        // Unfinished typing goes before the stored value; otherwise a table field would show its
        // old value while the user types.
        if (focused && form_.editor().typed(o)) {
            shown = form_.displayText(o);  // the text as typed
        } else if (row && row->values && o.isBound()) {
            // A bound field that the structure doesn't know, or whose index lies beyond the
            // record's values, leaves `shown` empty.
            if (auto idx = row->structure->fieldIndex(o.boundField); idx && *idx < static_cast<int>(row->values->size()))
                shown = form_.valueText((*row->values)[*idx], row->structure->fields[*idx].type);
        } else {
            shown = form_.displayText(o);
        }
        // A field is one line: a memo's line breaks show as arrows.
        shown = oneLineText(shown);
        // Must follow the same test as the background above: white on the highlight, the field's
        // own colour on the white of an edited field.
        QColor ink = row && row->highlighted && !edits ? QColor(Qt::white) : toQColor(o.textColor);
        QFont font = toQFont(o.font);
        QFontMetrics fm(font, p_.device());
        QRect inner = box.adjusted(2, 0, -2, 0);
        QString all = qs(shown);
        long len = Size(shown);
        // Width of the first `chars` characters. The count is clamped to the text, so a caret or
        // selection end that lies beyond it is placed at its end.
        auto advance = [&](long chars) {
            return fm.horizontalAdvance(qs(SubStr(shown, 1, std::clamp<long>(chars, 0, len))));
        };
        int textW = fm.horizontalAdvance(all);
        int x = inner.left();
        Qt::Alignment h = horizontal(o.alignment);
        if (h == Qt::AlignHCenter) x = inner.left() + (inner.width() - textW) / 2;
        if (h == Qt::AlignRight) x = inner.right() + 1 - textW;
        int caretX = x + advance(o.caret);
        // Shifts the text left by as much as the caret sticks out. With the right edge at 99 and
        // the caret at 130, the text moves 31 pixels and the caret stands at 99. The selection
        // below is measured from the shifted x and moves along.
        if (edits && caretX > inner.right()) {  // keep the caret in view
            x -= caretX - inner.right();
            caretX = inner.right();
        }
        // Centres the font's height in the box, then goes down to the baseline that drawText
        // expects: top 10, height 20, font height 14 and ascent 11 give 10 + 3 + 11 = 24.
        int baseline = box.top() + (box.height() - fm.height()) / 2 + fm.ascent();

        p_.save();
        p_.setClipRect(box);
        p_.setFont(font);
        p_.setPen(ink);
        p_.drawText(QPoint(x, baseline), all);
        // The whole text is drawn a second time in white, clipped to the selection, instead of
        // only the selected part. The letters thus keep their exact places. A selection takes the
        // place of the caret.
        if (edits && o.selLength > 0) {
            int sx = x + advance(o.selStart), ex = x + advance(o.selStart + o.selLength);
            QRect sel(sx, baseline - fm.ascent(), ex - sx, fm.height());
            p_.fillRect(sel, palette::highlight);
            p_.setClipRect(sel & box);
            p_.setPen(Qt::white);
            p_.drawText(QPoint(x, baseline), all);
        } else if (edits) {
            p_.fillRect(QRect(caretX, baseline - fm.ascent(), 1, fm.height()), ink);
        }
        p_.restore();
        if (focused && !edits) focusRect(box.adjusted(1, 1, -1, -1), ink);
    }

    // Passes no row to field(), so the value comes from the form itself. The button is painted
    // after the field because the field's fill and frame cover the full rectangle.
    void dropDown(UIObject& o, const Rect& abs, QRect r) {
        UIObject* list = o.list();
        int textRight = r.right() + 1;
        QRect buttonRect;
        if (list) {
            // The list's rectangle is relative to the field and gives the place of the button.
            buttonRect = s_.px(offset(list->rect, abs.x, abs.y));
            textRight = buttonRect.left();
        }
        field(o, r, nullptr, textRight);
        if (list) {
            p_.fillRect(buttonRect, palette::face);
            bevel(buttonRect, false);
            arrow(buttonRect.adjusted(2, 2, -2, -2), true, Qt::black);
        }
        // The list is skipped here, as its place is already taken by the button.
        for (auto& c : o.children())
            if (c.get() != list) object(*c, abs.x, abs.y, nullptr);
    }

    void button(UIObject& o, const Rect& abs, QRect r) {
        p_.fillRect(r, o.fill ? toQColor(*o.fill) : palette::face);
        frame(r, o.frame);
        int b = border(o);
        QRect face = r.adjusted(b, b, -b, -b);
        bool down = form_.input().pressed() == &o;
        bevel(face, down);
        p_.save();
        // Moves the caption one pixel right and down with the pressed face. The bevel is painted
        // before and the focus mark after the restore, so neither moves.
        if (down) p_.translate(1, 1);
        children(o, abs.x, abs.y, nullptr);
        p_.restore();
        if (focus_ == &o) focusRect(face.adjusted(3, 3, -3, -3));
    }

    void checkBox(UIObject& o, const Rect& abs, QRect r) {
        if (o.fill) p_.fillRect(r, toQColor(*o.fill));
        frame(r, o.frame);
        UIObject* caption = nullptr;
        // The first text child is the caption; it decides where the box goes and what the focus
        // mark surrounds.
        for (auto& c : o.children())
            if (c->kind() == ObjectKind::Text && !caption) caption = c.get();
        const int side = 195, gap = 120;
        // All in twips. The box ends `gap` before the caption: a caption at 400 puts it at 400 -
        // 120 - 195 = 85. The next line keeps it from going left of the frame, which would happen
        // with a caption close to the edge.
        int bx = caption ? caption->rect.x - gap - side : 30;
        bx = std::max(bx, o.frame.style != 0 ? o.frame.thickness : 0);
        Rect boxTw{abs.x + bx, abs.y + (o.rect.h - side) / 2, side, side};
        QRect box = s_.px(boxTw);
        p_.fillRect(box, Qt::white);
        edges(box, 1, palette::shadow, Qt::white);
        edges(box.adjusted(1, 1, -1, -1), 1, Qt::black, palette::light);
        if (isTrue(form_.value(o))) {
            // The tick is laid out in fractions of the box, and its pen grows with it, so it keeps
            // its shape at every scale.
            QRectF in = QRectF(box.adjusted(3, 3, -3, -3));
            QPainterPath tick;
            tick.moveTo(in.left(), in.top() + in.height() * 0.5);
            tick.lineTo(in.left() + in.width() * 0.38, in.bottom());
            tick.lineTo(in.right(), in.top());
            p_.save();
            p_.setRenderHint(QPainter::Antialiasing, true);
            p_.setPen(QPen(Qt::black, std::max(1.5, box.width() / 7.0)));
            p_.drawPath(tick);
            p_.restore();
        }
        children(o, abs.x, abs.y, nullptr);
        if (focus_ == &o) focusRect(caption ? s_.px(offset(caption->rect, abs.x, abs.y)).adjusted(-2, -1, 2, 1) : box);
    }

    // Paints what surrounds the rows first, then the rows, the scroll bar over them and the frame
    // last, so that a row reaching the edge doesn't cover the frame.
    void tableFrame(UIObject& o, const Rect& abs, QRect r) {
        p_.save();
        p_.setClipRect(r);
        if (o.fill) p_.fillRect(r, toQColor(*o.fill));
        for (auto& c : o.children())
            if (c->kind() != ObjectKind::Record) object(*c, abs.x, abs.y, nullptr);

        FrameRows rows = frameRows(form_, o);
        ui::Binding* b = form_.binding(o);
        if (rows.record && b) {
            // Asks for the visible rows in one read. A failed read leaves `values` empty, so the
            // loop below paints no rows.
            auto read = b->rows(rows.top, rows.shown);
            // A table that can't be read says why where its rows would be.
            if (!read) p_.drawText(r.adjusted(4, 4, -4, -4), int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap), qs(read.reason()));
            const std::vector<data::Record> values = read ? std::move(read).value() : std::vector<data::Record>();
            long current = b->currentRow();
            bool focusHere = focus_ && form_.frameOf(*focus_) == &o;
            // Bounded by both counts, because near the end of the table there can be fewer values
            // than visible rows.
            for (long i = 1; i <= static_cast<long>(values.size()) && i <= rows.shown; ++i) {
                Rect rr = rows.rowRect(abs, i);
                QRect rp = s_.px(rr);
                RowState st;
                st.values = &values[i - 1];
                st.structure = &b->structure();
                // Turns the place in the frame into a row number of the binding: with top at 11,
                // the third row shown is 13.
                st.current = rows.top + i - 1 == current;
                st.highlighted = st.current && !design_;
                st.highlight = focusHere ? palette::highlight : palette::dimHighlight;
                if (rows.record->fill) p_.fillRect(rp, toQColor(*rows.record->fill));
                frame(rp, rows.record->frame);
                // The row's rectangle gives the offset, so the same record objects land one row
                // lower on each pass.
                children(*rows.record, rr.x, rr.y, &st);
            }
        }
        if (auto sb = scrollBarOf(form_, o)) scrollBar(*sb);
        p_.restore();
        frame(r, o.frame);
    }

    void scrollBar(const ScrollBar& sb) {
        p_.fillRect(s_.px(sb.strip), palette::light);
        // The two buttons differ in the direction of their arrow, which is told by the part's
        // address.
        for (const Rect* part : {&sb.up, &sb.down}) {
            QRect q = s_.px(*part);
            p_.fillRect(q, palette::face);
            bevel(q, false);
            arrow(q.adjusted(2, 2, -2, -2), part == &sb.down, Qt::black);
        }
        QRect t = s_.px(sb.thumb);
        p_.fillRect(t, palette::face);
        bevel(t, false);
    }

    ui::Form& form_;
    Scale s_;
    QPainter& p_;
    bool design_ = false;
    UIObject* focus_ = nullptr;
};

}  // namespace

QImage paintForm(ui::Form& form, const Scale& scale) {
    // A new QImage has undefined pixels, so the fill below is needed even where the page covers
    // everything.
    QImage img(imageSize(form, scale), QImage::Format_RGB32);
    // Texts are set in points at 96 dpi times the scale.
    int dpm = static_cast<int>(std::lround(96.0 * scale.factor / 0.0254));
    // Qt works out the pixel size of a point font from the image's density, so this has to match
    // the scale of the rectangles: 3780 dots per metre at factor 1, twice that at factor 2.
    // Otherwise text and boxes would grow apart.
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(palette::shadow);
    UIObject* page = form.page();
    // A form without a page gives an image in the plain shadow colour.
    if (!page) return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    FormPainter(form, scale, p).page(*page);
    return img;
}

}  // namespace host::qt
