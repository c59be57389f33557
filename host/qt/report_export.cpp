// A report's pages to PDF and to a printer, with progress and cancelling; a PDF
// is written to a temporary file and renamed only once complete.
#include "host/qt/report_export.h"

#include <QPrinter>

#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>

#include "host/qt/report_painter.h"

namespace host::qt {

namespace {

// Sends a report's pages to a PDF file or a printer through one shared page loop, paintPages().
// Each entry point sets the paper, starts the painter on the first page and gives the loop its
// device units per twip. A failure or a cancel comes back as a failed Result, on which the PDF is
// discarded or the print job aborted.
QPageLayout layoutOf(const report::Paper& paper) {
    QPageSize size(QSizeF(paper.width / 1440.0, paper.height / 1440.0), QPageSize::Inch, QString(),
                   QPageSize::ExactMatch);
    return QPageLayout(size, paper.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// Paints pages `from` to `to` on a device already on its first page; the
// painter's units made twips from the paper's corner.
Result<> paintPages(ui::ReportDocument& doc, QPainter& p, QPagedPaintDevice& device, long from, long to,
                    double unitsPerTwip, const PageProgress& progress) {
    for (long n = from; n <= to; ++n) {
        // Progress is told before each page, counting the pages finished: pages 3 to 5 give 0, 1
        // and 2 of 3. A cancel therefore takes effect between pages.
        if (progress && !progress(n - from, to - from + 1)) return fail("cancelled", FailureKind::Cancelled);
        if (n > from && !device.newPage()) return fail("a new page could not be started");
        // Saved and restored for each page, or the scale would multiply from page to page.
        p.save();
        p.scale(unitsPerTwip, unitsPerTwip);
        paintReportPage(p, doc.makePage(n));
        p.restore();
    }
    return {};
}

}  // namespace

Result<> exportReportPdf(ui::ReportDocument& doc, const std::string& file, const PageProgress& progress) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return fail("PDF export needs a Qt GUI application");
    QSaveFile out(QString::fromStdString(file));
    if (!out.open(QIODevice::WriteOnly)) return fail("cannot write " + file + ": " + out.errorString().toStdString());
    Result<> painted = Result<>::success();
    {
        // The writer lives in its own block so that it is finished and destroyed before commit()
        // renames the file it writes to.
        QPdfWriter pdf(&out);
        // At 1440 dots per inch one device unit is one twip, hence the factor 1.0 passed to
        // paintPages().
        pdf.setResolution(1440);
        pdf.setPageLayout(layoutOf(doc.report().paper));
        pdf.setTitle(QString::fromStdString(doc.report().title));
        pdf.setCreator("Zorbel");
        QPainter p;
        if (!p.begin(&pdf)) {
            out.cancelWriting();
            return fail("cannot write " + file + ": the PDF writer did not start");
        }
        // A report that counts no pages still gives a PDF with one page.
        painted = paintPages(doc, p, pdf, 1, std::max<long>(1, doc.pageCount()), 1.0, progress);
        p.end();
    }
    if (!painted) {
        out.cancelWriting();
        return painted;
    }
    if (!out.commit()) return fail("cannot write " + file + ": " + out.errorString().toStdString());
    return {};
}

Result<> printReport(ui::ReportDocument& doc, QPrinter& printer, const PageProgress& progress) {
    printer.setFullPage(true);
    printer.setPageLayout(layoutOf(doc.report().paper));
    printer.setDocName(QString::fromStdString(doc.report().title));
    long from = 1, to = std::max<long>(1, doc.pageCount());
    // An end page of 0 means up to the last. In a report of 5 pages, 4 to 9 prints 4 and 5, while
    // 7 to 9 leaves from above to and fails before a job starts.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max<long>(1, printer.fromPage());
        to = std::min<long>(to, printer.toPage() > 0 ? printer.toPage() : to);
    }
    if (from > to) return fail("the pages chosen are not in the report");
    QPainter p;
    if (!p.begin(&printer)) return fail("the printer did not start");
    // A printer at 600 dpi has 600 / 1440, about 0.417 units per twip.
    double unitsPerTwip = printer.resolution() / 1440.0;
    Result<> done = paintPages(doc, p, printer, from, to, unitsPerTwip, progress);
    // Aborting has to come before end(), which would otherwise complete the job.
    if (!done) printer.abort();
    p.end();
    return done;
}

}  // namespace host::qt
