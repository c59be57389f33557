// The report preview window: one page at a time with its counter, moving
// through the pages, zoom, PDF export and printing.
#include "host/qt/report_window.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QVBoxLayout>

#include "host/qt/key_map.h"
#include "host/qt/qt_desktop.h"
#include "host/qt/report_export.h"
#include "host/qt/report_painter.h"

namespace host::qt {

using Zoom = ui::ReportDocument::Zoom;

namespace {
// Shows one page of a report in a scroll area under a row of buttons. The current page and the
// zoom live in the form's ReportDocument, not in the window; the widgets are brought in line with
// it by refresh(). Page moves, keys and close requests go through QtDesktop::deliver(), while
// zoom, export and printing act directly. After detach() the window has no form and document()
// gives null, which each of these actions checks first. The page view paints from a cached image,
// and its geometry and the accessible text positions share pixelsPerTwip().
const int kPageMargin = 12;  // pixels of grey round the page
}

// The page at the window's zoom; the image is made again only when the page
// or the zoom changes.
class ReportPageView : public QWidget {
public:
    explicit ReportPageView(ReportWindow& w) : window_(w) {
        // Qt no longer clears the background, so paintEvent() has to fill the whole widget itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName("reportPage");  // how the accessibility factory knows it
    }

    QImage image() {
        ui::ReportDocument* doc = window_.document();
        if (!doc) return QImage();
        double scale = window_.pixelsPerTwip();
        if (cache_.isNull() || cachedPage_ != doc->currentPage() || cachedScale_ != scale) {
            // Rendered in device pixels and then marked with the ratio, so it is drawn at logical
            // size but stays sharp. Paper 12240 twips wide at 1/15 and a ratio of 2 gives an image
            // 1632 pixels wide that covers 816.
            cache_ = reportPageImage(doc->page(), doc->report().paper, scale * devicePixelRatioF());
            cache_.setDevicePixelRatio(devicePixelRatioF());
            cachedPage_ = doc->currentPage();
            cachedScale_ = scale;
        }
        return cache_;
    }

    void fit() {
        ui::ReportDocument* doc = window_.document();
        if (!doc) return;
        double s = window_.pixelsPerTwip();
        const auto& paper = doc->report().paper;
        resize(static_cast<int>(paper.pageWidth() * s) + 2 * kPageMargin,
               static_cast<int>(paper.pageHeight() * s) + 2 * kPageMargin);
        // Another page of the same size leaves resize() with nothing to do, so the repaint is
        // asked for separately.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(128, 128, 128));
        QImage img = image();
        if (!img.isNull()) p.drawImage(QPoint(kPageMargin, kPageMargin), img);
    }

private:
    ReportWindow& window_;
    QImage cache_;
    long cachedPage_ = 0;
    double cachedScale_ = 0;
};

ReportWindow::ReportWindow(QtDesktop& desktop, ui::Form& form) : QWidget(nullptr), desktop_(desktop), form_(&form) {
    setWindowTitle(QString::fromStdString(form.title));
    setFocusPolicy(Qt::StrongFocus);
    auto* bar = new QHBoxLayout;
    auto button = [&](const char* text, const char* tip, auto action) {
        auto* b = new QToolButton;
        b->setText(text);
        b->setToolTip(tip);
        // The controls take no focus, so that Home, PageUp and the other keys keep reaching
        // keyPressEvent().
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, action);
        bar->addWidget(b);
        return b;
    };
    button("|<", "First page (Home)", [this] { go(1); });
    button("<", "Previous page (PageUp)", [this] { if (document()) go(document()->currentPage() - 1); });
    counter_ = new QLabel;
    counter_->setMinimumWidth(110);
    counter_->setAlignment(Qt::AlignCenter);
    bar->addWidget(counter_);
    button(">", "Next page (PageDown)", [this] { if (document()) go(document()->currentPage() + 1); });
    button(">|", "Last page (End)", [this] { if (document()) go(document()->pageCount()); });
    zoom_ = new QComboBox;
    // The items are added before the signal is connected: the first one makes index 0 current,
    // which would otherwise call setZoom() while view_ is not yet built and overwrite the
    // document's zoom with Fit page. The order of the items is relied on here, in setZoom() and
    // below.
    zoom_->addItems({"Fit page", "Fit width", "100%"});
    zoom_->setFocusPolicy(Qt::NoFocus);
    connect(zoom_, &QComboBox::currentIndexChanged, this, [this](int i) {
        setZoom(i == 1 ? Zoom::FitWidth : i == 2 ? Zoom::Actual : Zoom::FitPage);
    });
    bar->addWidget(zoom_);
    bar->addStretch();
    button("Export PDF...", "Export the report as a PDF file", [this] { exportPdf(); });
    button("Print...", "Print the report", [this] { print(); });

    scroll_ = new QScrollArea;
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    scroll_->setFocusPolicy(Qt::NoFocus);
    view_ = new ReportPageView(*this);
    scroll_->setWidget(view_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(scroll_, 1);
    resize(720, 860);
    if (ui::ReportDocument* doc = document()) {
        int z = doc->zoom == Zoom::FitWidth ? 1 : doc->zoom == Zoom::Actual ? 2 : 0;
        // Comes after the scroll area and view exist, since a changed index runs setZoom() and
        // with it refresh(). For Fit page the index is already 0 and no signal comes, so the
        // refresh() that follows is still needed.
        zoom_->setCurrentIndex(z);
    }
    refresh();
}

ReportWindow::~ReportWindow() {
    // The page goes first: its interface reads this window while it goes.
    delete scroll_;
    // With view_ null, globalRectOf() gives an empty rectangle instead of using the deleted
    // widget.
    view_ = nullptr;
    scroll_ = nullptr;
}

ui::ReportDocument* ReportWindow::document() const { return form_ ? ui::reportOf(*form_) : nullptr; }

void ReportWindow::detach() {
    // The form is let go first, so a node asked during forget() already finds no document and
    // answers as gone.
    form_ = nullptr;
    accessibility_.forget();
}

QWidget* ReportWindow::pageView() const { return view_; }

QRect ReportWindow::globalRectOf(const Rect& r) const {
    if (!view_) return QRect();
    double s = pixelsPerTwip();
    // Mapping through the view takes the scroll position into account. At 1/15 a text at x 1440
    // and 2880 wide starts 12 + 96 = 108 pixels into the view and is 192 wide; at least one pixel
    // is kept each way.
    QPoint a(kPageMargin + static_cast<int>(r.x * s), kPageMargin + static_cast<int>(r.y * s));
    QSize size(std::max(1, static_cast<int>(r.w * s)), std::max(1, static_cast<int>(r.h * s)));
    return QRect(view_->mapToGlobal(a), size);
}

void ReportWindow::refresh() {
    ui::ReportDocument* doc = document();
    counter_->setText(doc ? QString("Page %1 of %2").arg(doc->currentPage()).arg(doc->pageCount()) : QString());
    view_->fit();
    long page = doc ? doc->currentPage() : 0;
    // A new zoom or a repaint keeps the nodes, because their rectangles are worked out when asked
    // for. Without a document the page is 0, so closing counts as a change too.
    if (page != shownPage_) {
        shownPage_ = page;
        accessibility_.pageChanged();
    }
}

void ReportWindow::setZoom(Zoom z) {
    ui::ReportDocument* doc = document();
    if (!doc) return;
    doc->zoom = z;
    int index = z == Zoom::FitWidth ? 1 : z == Zoom::Actual ? 2 : 0;
    // Changing the index comes back here through the combo box's signal. The inner call finds the
    // index already right and just refreshes.
    if (zoom_->currentIndex() != index) zoom_->setCurrentIndex(index);
    refresh();
}

double ReportWindow::pixelsPerTwip() const {
    ui::ReportDocument* doc = document();
    if (!doc) return 1.0 / 15;
    const auto& paper = doc->report().paper;
    // Besides the margins, 2 pixels are left spare on each axis. A viewport of 842 by 950 leaves
    // 816 by 924; for paper of 12240 by 15840 twips the width gives 1/15 and the height 7/120. Fit
    // page takes the smaller, 7/120; Fit width takes 1/15 and the page scrolls.
    QSize room = scroll_->viewport()->size() - QSize(2 * kPageMargin + 2, 2 * kPageMargin + 2);
    // At least one pixel is assumed, so a tiny window still gives a scale above zero.
    double width = std::max(1, room.width()) / static_cast<double>(paper.pageWidth());
    double height = std::max(1, room.height()) / static_cast<double>(paper.pageHeight());
    switch (doc->zoom) {
        case Zoom::FitPage: return std::min(width, height);
        case Zoom::FitWidth: return width;
        case Zoom::Actual: {
            double dpi = screen() ? screen()->logicalDotsPerInch() : 96.0;
            // 1440 twips make an inch: 96 dpi gives 1/15 pixel per twip, 144 dpi gives 1/10.
            return dpi / 1440.0;
        }
    }
    return 1.0 / 15;
}

QImage ReportWindow::pageImage() const { return view_->image(); }

void ReportWindow::go(long page) {
    ui::ReportDocument* doc = document();
    if (!doc || !form_) return;
    // The number is passed on unchecked: the "<" button on page 1 asks for page 0, so the limits
    // are up to showPage().
    desktop_.deliver(*form_, [doc, page] { doc->showPage(page); });
}

void ReportWindow::exportPdf() {
    ui::ReportDocument* doc = document();
    if (!doc) return;
    QString file = QFileDialog::getSaveFileName(this, "Export as PDF", QString::fromStdString(doc->report().name) + ".pdf",
                                                "PDF files (*.pdf)");
    // An empty name means the dialog was cancelled. The report may have closed while the dialog
    // was open, which is why exportPdfTo() looks up the document again.
    if (!file.isEmpty()) exportPdfTo(file.toStdString());
}

bool ReportWindow::exportPdfTo(const std::string& file) {
    ui::ReportDocument* doc = document();
    if (!doc) return false;
    std::string what = "Exporting " + doc->report().title;
    // The answer of progress() travels back to the page loop, where false stops the export.
    Result<> done = exportReportPdf(*doc, file, [&](long n, long total) { return desktop_.progress(what, n, total); });
    // Called on success, failure and cancel alike, before any failure is reported.
    desktop_.progressDone();
    if (!done) desktop_.runtime().reportFailure("export report " + doc->hostName() + " to " + file + ": " + done.reason());
    return done.ok();
}

void ReportWindow::print() {
    ui::ReportDocument* doc = document();
    if (!doc) return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, static_cast<int>(doc->pageCount()));
    // The dialog runs its own event loop, in which the form can close; doc is used further only if
    // the window still has a document.
    if (dialog.exec() != QDialog::Accepted || !document()) return;
    std::string what = "Printing " + doc->report().title;
    Result<> done = printReport(*doc, printer, [&](long n, long total) { return desktop_.progress(what, n, total); });
    desktop_.progressDone();
    if (!done) desktop_.runtime().reportFailure("print report " + doc->hostName() + ": " + done.reason());
}

void ReportWindow::keyPressEvent(QKeyEvent* e) {
    e->accept();
    if (!form_) return;
    auto k = toKeyPress(*e);
    if (!k) return;
    // A local copy, because handling the key may close the form and clear form_ through detach()
    // before the call is over.
    ui::Form* f = form_;
    desktop_.deliver(*f, [f, &k] { f->keyPress(*k); });
}

void ReportWindow::closeEvent(QCloseEvent* e) {
    // The window does not close by itself, whether or not it still has a form. The request goes to
    // the form, which decides.
    e->ignore();
    if (!form_) return;
    ui::Form* f = form_;
    desktop_.deliver(*f, [f] { f->requestClose(); });
}

void ReportWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The event comes on losing activation as well as on gaining it, so the window checks that it
    // is now active. A form blocked by another modal one or by a running script is not made the
    // active one.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && form_ && desktop_.acceptsInput(*form_))
        desktop_.runtime().activate(*form_);
}

void ReportWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Both fitted zooms depend on the viewport's size, so the page is measured again.
    view_->fit();
}

}  // namespace host::qt
