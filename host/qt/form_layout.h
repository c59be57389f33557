// Where the objects of a form are painted: twips to pixels, the rows of table
// frames, their scroll bars, and which object lies under a point.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

#include "host/ui/form.h"

namespace host::qt {

// Twips to pixels: 15 twips a pixel at 96 dpi, times `factor` (the screen's
// density: its logical dpi / 96, times its device pixel ratio).
struct Scale {
    double factor = 1.0;

    int px(int twips) const;
    QRect px(const host::Rect& twips) const;  // by its edges, so neighbours meet
    double twips(double pixels) const;
    // Thickness of a frame or line; never thinner than one pixel.
    int lineWidth(int twips) const;
};

// Width of the strip at the right of a table frame that holds its scroll bar.
inline constexpr int kScrollStripTwips = 180;
// The properties panel beside the page in design mode, and the least height
// it needs (the image is that high when the page is lower).
inline constexpr int kPropertiesPanelTwips = 3300;
inline constexpr int kPropertiesPanelMinHeightTwips = 7800;

// A table frame's rows: the record template and where its rows start.
struct FrameRows {
    ui::UIObject* record = nullptr;  // the Record child, null when there is none
    long shown = 0;                  // Form::rowsShown
    long total = 0;                  // rows of the binding
    long top = 1;                    // UIObject::topRow
    // Rect (page twips) of row i, 1-based among the shown rows.
    host::Rect rowRect(const host::Rect& framePage, long i) const;
};
FrameRows frameRows(ui::Form& form, ui::UIObject& frame);

// A table frame's vertical scroll bar, in page twips; present only when the
// frame has more rows than it shows.
struct ScrollBar {
    host::Rect strip, up, down, track, thumb;
    long range = 0;  // the last topRow minus one
};
std::optional<ScrollBar> scrollBarOf(ui::Form& form, ui::UIObject& frame);

// What lies under a point of the page.
struct Hit {
    enum class Part { Object, ScrollUp, ScrollDown, PageUp, PageDown, Thumb };
    ui::UIObject* object = nullptr;  // null: outside the page
    long row = 0;                    // 1-based among a frame's shown rows; 0 for none
    Part part = Part::Object;
    ui::UIObject* frame = nullptr;   // the table frame, for scroll bar parts and rows
};

// In run mode the top-most object that takes input (a caption counts as its
// button), else the top-most one; in design mode the smallest object there.
Hit hitTest(ui::Form& form, QPoint pageTwips);

// Pixel size of what the painter makes for the form.
QSize imageSize(ui::Form& form, const Scale& s);

}  // namespace host::qt
