// A plain QPdfWriter loop with nothing of the report painter: the baseline the
// report's PDF export is measured against, and an offscreen Qt for the benchmarks.
#include "host/qt/plain_pdf.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include "host/qt/report_painter.h"

namespace host::qt {

// Writes pages of placed text in one font straight to a PDF, and separately paints a single report
// page to an image. The constructor turns rectangles and strings into Qt's types beforehand, so
// write spends no time on that. The application object has to exist before fonts and text painting
// are used.
void startOffscreenGui() {
    // QGuiApplication keeps references to argc and argv, so they must live as long as it does;
    // being static, a second call changes nothing.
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

PlainPdf::~PlainPdf() = default;

void PlainPdf::write(const std::string& file) const {
    QFont font("Arial");
    font.setPixelSize(180);
    QPdfWriter pdf(QString::fromStdString(file));
    // At 1440 units to the inch, the font's 180 pixels are an eighth of an inch, or 9 points.
    pdf.setResolution(1440);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&pdf);
    p.setFont(font);
    for (std::size_t n = 0; n < impl_->pages.size(); ++n) {
        // The painter starts on an open first page, so only later pages ask for a new one.
        if (n) pdf.newPage();
        for (const auto& t : impl_->pages[n]) p.drawText(t.r, int(Qt::AlignVCenter | Qt::AlignLeft), t.s);
    }
    p.end();
}

bool paintPageOnce(const report::Page& page, const report::Paper& paper) {
    return !reportPageImage(page, paper, 1.0 / 15).isNull();
}

}  // namespace host::qt
