// Places, sizes, colours, fonts and frames of form and report objects. Places and sizes
// are in twips (1/1440 inch): x and y from the top-left corner of the
// containing object, w and h outer sizes.
#pragma once

#include <optional>
#include <string>

namespace host {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

struct Color {
    int r = 0, g = 0, b = 0;
    bool operator==(const Color&) const = default;
};

struct Font {
    std::string family = "Arial";
    double points = 8;
    bool bold = false;
    bool italic = false;
};

// A frame: style 0 is none; 5, 10 and 11 are the three visible styles.
struct Frame {
    int style = 0;
    Color color;
    int thickness = 15;  // twips
};

inline constexpr int kTwipsPerPixel = 15;  // at 96 dots per inch

}  // namespace host
