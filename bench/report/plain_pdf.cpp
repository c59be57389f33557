// The report benchmark's baseline: a plain QPdfWriter loop that draws texts at
// fixed places, and what the benchmark needs of Qt to paint offscreen. Built
// into the report benchmark only.
#include "bench/report/plain_pdf.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include "host/qt/report_painter.h"

namespace zorbel_bench {

// Sets up Qt without a display and gives two painting jobs: drawing prepared texts page by page
// into a PDF, and rendering one host page to an image. The application must exist before either
// paints text; it and its arguments are static because Qt keeps referring to them.
void startOffscreenGui() {
    static int argc = 3;
    static const char* argv[] = {"zorbel", "-platform", "offscreen", nullptr};
    static QGuiApplication app(argc, const_cast<char**>(argv));
}

struct PlainPdf::Impl {
    struct Text {
        QRectF r;
        QString s;
    };
    std::vector<std::vector<Text>> pages;
};

PlainPdf::PlainPdf(const std::vector<std::vector<Text>>& pages) : impl_(std::make_unique<Impl>()) {
    for (const auto& page : pages) {
        std::vector<Impl::Text> t;
        for (const Text& x : page)
            t.push_back({QRectF(x.rect.x, x.rect.y, x.rect.w, x.rect.h), QString::fromStdString(x.text)});
        impl_->pages.push_back(std::move(t));
    }
}

// Defaulted here, where Impl is complete, as unique_ptr needs to delete it.
PlainPdf::~PlainPdf() = default;

void PlainPdf::write(const std::string& file) const {
    QFont font("Arial");
    font.setPixelSize(180);
    QPdfWriter pdf(QString::fromStdString(file));
    // At 1440 units per inch, the 180-pixel font is an eighth of an inch, or 9 points.
    pdf.setResolution(1440);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&pdf);
    p.setFont(font);
    for (std::size_t n = 0; n < impl_->pages.size(); ++n) {
        // The writer already starts on a first page.
        if (n) pdf.newPage();
        for (const auto& t : impl_->pages[n]) p.drawText(t.r, int(Qt::AlignVCenter | Qt::AlignLeft), t.s);
    }
    p.end();
}

bool paintPageOnce(const host::report::Page& page, const host::report::Paper& paper) {
    return !host::qt::reportPageImage(page, paper, 1.0 / 15).isNull();
}

}  // namespace zorbel_bench
