// A plain QPdfWriter loop over texts at fixed places, with nothing of the
// host's report painter in it: the baseline the report's PDF export is
// measured against. Also what a measuring program needs of Qt to paint
// offscreen. The interface is Qt-free, so the benchmarks need no Qt header.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/report/report_layout.h"
#include "host/core/geometry.h"

namespace zorbel_bench {

// Starts the GUI application on the offscreen platform, once per process.
void startOffscreenGui();

class PlainPdf {
public:
    struct Text {
        host::Rect rect;  // twips
        std::string text;
    };
    // The pages are turned into Qt's own texts here, before any writing.
    explicit PlainPdf(const std::vector<std::vector<Text>>& pages);
    ~PlainPdf();
    // Writes every page to the file, A4 at 1440 dots an inch, one font.
    void write(const std::string& file) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Paints one report page as the preview does; false when nothing was painted.
bool paintPageOnce(const host::report::Page& page, const host::report::Paper& paper);

}  // namespace zorbel_bench
