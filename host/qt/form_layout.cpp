// Twips to pixels and back for a form's page, the rows and scroll bars of table
// frames, and which object lies under a point.
#include "host/qt/form_layout.h"

#include <algorithm>
#include <cmath>

namespace host::qt {

using ui::ObjectKind;
using host::Rect;
using ui::UIObject;

// Holds the geometry that painting and mouse handling share, kept in twips until Scale rounds it
// to pixels. In a running form, hitTest lets Finder walk the objects from the top down, handing
// over to inFrame at a table frame; objects that take input win, and the first other object met is
// remembered as a fallback. frameRows supplies the row numbers that both the hit test and
// scrollBarOf build on. In design mode the smallest object under the point wins instead.
int Scale::px(int twips) const { return static_cast<int>(std::lround(twips * factor / host::kTwipsPerPixel)); }

// The edges are rounded, not the width, so neighbours meet without a gap. At 15 twips to a pixel,
// strips from 0 to 20 and 20 to 40 become 1 and 2 pixels wide and share the edge at 1.
QRect Scale::px(const Rect& r) const {
    int left = px(r.x), top = px(r.y);
    return QRect(left, top, px(r.x + r.w) - left, px(r.y + r.h) - top);
}

double Scale::twips(double pixels) const { return pixels * host::kTwipsPerPixel / factor; }

// A thin line keeps one pixel however small the zoom.
int Scale::lineWidth(int twips) const { return std::max(1, px(twips)); }

namespace {

bool contains(const Rect& r, QPoint p) { return r.contains(p.x(), p.y()); }

Rect offset(const Rect& r, int dx, int dy) { return {r.x + dx, r.y + dy, r.w, r.h}; }

// A thickness without a border style takes no space.
int borderOf(const UIObject& o) { return o.frame.style != 0 ? o.frame.thickness : 0; }

// Objects a click does something with; a caption belongs to its button.
bool takesInput(UIObject& o) {
    switch (o.kind()) {
        case ObjectKind::Field:
        case ObjectKind::DropDown:
        case ObjectKind::List:
        case ObjectKind::Button:
        case ObjectKind::CheckBox:
        case ObjectKind::TableFrame:
        case ObjectKind::Record: return true;
        default: return o.enclosing(ObjectKind::Button) != nullptr;
    }
}

struct Finder {
    ui::Form& form;
    QPoint p;
    Hit fallback;  // the top-most object under the point that takes no input

    // Goes through the children last to first, so the one on top is met first. ox and oy are the
    // parent's place on the page; row and frame are only passed through into the hit.
    Hit inChildren(UIObject& parent, int ox, int oy, long row, UIObject* frame) {
        auto& kids = parent.children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            UIObject& c = **it;
            Rect abs = offset(c.rect, ox, oy);
            if (c.kind() == ObjectKind::TableFrame) {
                // A frame under the point ends the search, because inFrame always returns a hit,
                // at the least the frame itself.
                if (contains(abs, p)) return inFrame(c, abs);
                continue;
            }
            // Children are searched before the object's own bounds are tested, so one reaching
            // outside its parent is still found.
            Hit h = inChildren(c, abs.x, abs.y, row, frame);
            if (h.object) return h;
            if (!contains(abs, p)) continue;
            if (takesInput(c)) return {&c, row, Hit::Part::Object, frame};
            // Only the first is kept; those met later lie beneath it or enclose it.
            if (!fallback.object) fallback = {&c, row, Hit::Part::Object, frame};
        }
        return {};
    }

    Hit inFrame(UIObject& frame, const Rect& abs) {
        // The scroll bar is tested before rows and headings, so it wins where they overlap.
        if (auto sb = scrollBarOf(form, frame); sb && contains(sb->strip, p)) {
            Hit h{&frame, 0, Hit::Part::Thumb, &frame};
            if (contains(sb->up, p))
                h.part = Hit::Part::ScrollUp;
            else if (contains(sb->down, p))
                h.part = Hit::Part::ScrollDown;
            else if (p.y() < sb->thumb.y)
                h.part = Hit::Part::PageUp;
            else if (p.y() >= sb->thumb.y + sb->thumb.h)
                h.part = Hit::Part::PageDown;
            return h;
        }
        FrameRows rows = frameRows(form, frame);
        for (auto& c : frame.children()) {
            if (c->kind() == ObjectKind::Record) continue;
            Rect cabs = offset(c->rect, abs.x, abs.y);
            Hit outer = fallback;
            // Set aside so that a fallback found now is known to come from this child; the earlier
            // one is put back if nothing turns up.
            fallback = {};
            Hit h = inChildren(*c, cabs.x, cabs.y, 0, &frame);
            if (h.object) return h;
            if (fallback.object) return fallback;  // a heading, say
            fallback = outer;
            if (contains(cabs, p)) return {c.get(), 0, Hit::Part::Object, &frame};
        }
        if (rows.record) {
            for (long i = 1; i <= rows.shown; ++i) {
                Rect rr = rows.rowRect(abs, i);
                if (!contains(rr, p)) continue;
                // With row 5 on top and 7 in total, the fourth line would be row 8; the click then
                // goes to the frame.
                if (rows.top + i - 1 > rows.total) break;  // below the last row
                Hit h = inChildren(*rows.record, rr.x, rr.y, i, &frame);
                if (h.object) return h;
                return {rows.record, i, Hit::Part::Object, &frame};
            }
        }
        return {&frame, 0, Hit::Part::Object, &frame};
    }
};

}  // namespace

Rect FrameRows::rowRect(const Rect& framePage, long i) const {
    if (!record) return {};
    const Rect& r = record->rect;
    // Rows count from 1: with a height of 300, the third lies 600 below the record's own place.
    return {framePage.x + r.x, framePage.y + r.y + static_cast<int>((i - 1) * r.h), r.w, r.h};
}

FrameRows frameRows(ui::Form& form, UIObject& frame) {
    FrameRows fr;
    for (auto& c : frame.children())
        if (c->kind() == ObjectKind::Record && !fr.record) fr.record = c.get();
    fr.shown = form.rowsShown(frame);
    // A top row below 1 is read as the first.
    fr.top = std::max<long>(1, frame.topRow);
    if (ui::Binding* b = form.binding(frame)) fr.total = b->rowCount();
    return fr;
}

std::optional<ScrollBar> scrollBarOf(ui::Form& form, UIObject& frame) {
    FrameRows rows = frameRows(form, frame);
    if (rows.total <= rows.shown) return std::nullopt;
    Rect abs = frame.pageRect();
    int border = borderOf(frame);
    // The strip starts level with the first row, leaving the headings above it clear.
    int top = rows.record ? std::max(border, rows.record->rect.y) : border;
    ScrollBar sb;
    sb.strip = {abs.x + abs.w - border - kScrollStripTwips, abs.y + top, kScrollStripTwips,
                std::max(0, abs.h - border - top)};
    // In a short strip the two arrows share the height and leave no track.
    int arrow = std::min(kScrollStripTwips, sb.strip.h / 2);
    sb.up = {sb.strip.x, sb.strip.y, sb.strip.w, arrow};
    sb.down = {sb.strip.x, sb.strip.y + sb.strip.h - arrow, sb.strip.w, arrow};
    sb.track = {sb.strip.x, sb.strip.y + arrow, sb.strip.w, std::max(0, sb.strip.h - 2 * arrow)};
    sb.range = rows.total - rows.shown;
    int len = static_cast<int>(sb.track.h * rows.shown / std::max<long>(1, rows.total));
    // The thumb shows the share of rows in view: a track of 3000 with 10 of 50 rows gives 600.
    // With 10 of 1000 it would be 30, so it is raised to 120, or to the track's height if that is
    // less.
    len = std::clamp(len, std::min(120, sb.track.h), sb.track.h);
    long at = std::clamp<long>(rows.top - 1, 0, sb.range);
    // Only the track left over by the thumb is travelled: with that 600 thumb, a range of 40 and
    // row 21 on top, it sits 1200 down.
    int pos = sb.track.y + static_cast<int>((sb.track.h - len) * at / std::max<long>(1, sb.range));
    sb.thumb = {sb.strip.x, pos, sb.strip.w, len};
    return sb;
}

Hit hitTest(ui::Form& form, QPoint p) {
    UIObject* page = form.page();
    if (!page || !contains(page->rect, p)) return {};
    if (form.mode == ui::FormMode::Design) {
        UIObject* best = page;
        long bestArea = static_cast<long>(page->rect.w) * page->rect.h;
        page->forEach([&](UIObject& o) {
            Rect r = o.pageRect();
            long area = static_cast<long>(r.w) * r.h;
            // On equal areas the object visited later wins, so one that exactly fills another can
            // still be picked.
            if (contains(r, p) && area <= bestArea) {
                best = &o;
                bestArea = area;
            }
        });
        return {best};
    }
    Finder f{form, p, {}};
    Hit h = f.inChildren(*page, page->rect.x, page->rect.y, 0, nullptr);
    if (h.object) return h;
    if (f.fallback.object) return f.fallback;
    return {page};
}

QSize imageSize(ui::Form& form, const Scale& s) {
    UIObject* page = form.page();
    if (!page) return QSize(1, 1);
    int w = page->rect.w, h = page->rect.h;
    if (form.mode == ui::FormMode::Design) {
        w += kPropertiesPanelTwips;
        h = std::max(h, kPropertiesPanelMinHeightTwips);
    }
    // Neither side falls below one pixel, so the image is never empty.
    return QSize(std::max(1, s.px(w)), std::max(1, s.px(h)));
}

}  // namespace host::qt
