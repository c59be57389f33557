// The preview window of a report in run mode: one page at a time with a page
// counter, buttons and keys to move through the pages (PageUp/PageDown,
// Home/End), zoom (fit page, fit width, 100%), PDF export and printing
// (Qt's print dialog). Only the page shown is painted.
#pragma once

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>

#include "host/qt/report_accessibility.h"
#include "host/ui/form.h"
#include "host/ui/documents/report_document.h"

namespace host::qt {

class QtDesktop;
class ReportPageView;

class ReportWindow : public QWidget {
    Q_OBJECT
public:
    ReportWindow(QtDesktop& desktop, ui::Form& form);
    ~ReportWindow() override;

    ui::Form* form() const { return form_; }
    ui::ReportDocument* document() const;
    void detach();
    // Shows the document's current page and counter again.
    void refresh();

    void setZoom(ui::ReportDocument::Zoom z);
    // Pixels per twip of the page as shown now.
    double pixelsPerTwip() const;
    // The current page as the window paints it.
    QImage pageImage() const;
    QString counterText() const { return counter_->text(); }
    QComboBox* zoomBox() const { return zoom_; }
    // The page as a screen reader reads it, and where a place on the page
    // (twips from the paper's corner) shows on the screen.
    ReportAccessibility& accessibility() { return accessibility_; }
    QWidget* pageView() const;
    QRect globalRectOf(const Rect& twips) const;

    // The window's commands: export asks for a file, print for a printer.
    void exportPdf();
    bool exportPdfTo(const std::string& file);
    void print();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void go(long page);

    QtDesktop& desktop_;
    ui::Form* form_;
    QLabel* counter_;
    QComboBox* zoom_;
    QScrollArea* scroll_;
    ReportPageView* view_;
    long shownPage_ = 0;
    ReportAccessibility accessibility_{*this};
};

}  // namespace host::qt
