// The window of one open form: shows the painted page at its place (the
// objects keep their places when the window is resized; a window smaller
// than its page gets scroll bars and follows the focus; a table view's
// columns grow with its window) and turns key presses and mouse input into
// the form's input.
#pragma once

#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>
#include <optional>

#include "host/qt/accessible_form.h"
#include "host/qt/form_layout.h"
#include "host/qt/list_popup.h"
#include "host/ui/form.h"

namespace host::qt {

class QtDesktop;


class FormWindow : public QWidget {
    Q_OBJECT
public:
    FormWindow(QtDesktop& desktop, ui::Form& form);
    ~FormWindow() override;

    // Null once the form has closed.
    ui::Form* form() const { return form_; }
    void detach();
    void setModal(bool modal);
    QtDesktop& desktop() const { return desktop_; }
    // The painted objects as a screen reader sees them.
    FormAccessibility& accessibility() { return accessibility_; }

    // Twips on the page to pixels in the window and back.
    const Scale& scale() const { return scale_; }
    QPoint widgetPoint(int xTwips, int yTwips) const;
    QPoint pageTwips(QPoint widgetPos) const;
    // The middle of an object as painted; row i (1-based among the shown
    // rows) for an object in a table frame's record.
    QPoint centreOf(const ui::UIObject& o, long row = 0) const;
    // What the window shows of the page, at the window's scale.
    QImage image() const;
    // The status line painted below the page ("" when the form shows none).
    QString statusLine() const;
    // The open drop-down list, if any.
    ListPopup* dropDownList() const { return popup_; }
    // Shows the drop-down field's list under it.
    void openList(ui::UIObject& dropDown);
    // The scroll bars, shown while the window is smaller than its page.
    QScrollBar* horizontalBar() const { return hbar_; }
    QScrollBar* verticalBar() const { return vbar_; }
    // Scrolls so that the focused object (at its current row) is in view,
    // when the focus moved since the last call.
    void followFocus();

protected:
    bool event(QEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; }
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class ListPopup;
    void press(QMouseEvent* e, bool twice);
    void pick(ui::UIObject& dropDown, const std::string& text);
    void layoutBars();  // the bars for the window's size, and where the page starts
    // Design mode (design_mouse.cpp).
    bool designPress(QMouseEvent* e, bool twice);
    void designMove(QMouseEvent* e);
    void designRelease(QMouseEvent* e);
    void designMenu(QPoint globalPos, QPoint atTwips);
    void editProperty(const std::string& property);
    QSize contentSize() const;  // the page with the dialog frame round it

    QtDesktop& desktop_;
    ui::Form* form_;
    Scale scale_;
    QPoint origin_;  // where the page starts: inside the frame of a dialog without title bar, less the scrolling
    int margin_ = 0;
    bool framed_ = false;
    QScrollBar* hbar_;
    QScrollBar* vbar_;
    const ui::UIObject* followed_ = nullptr;  // the focus followFocus last saw, and its row
    long followedRow_ = 0;
    int statusH_ = 0;  // pixels of the status line below the page
    struct Drag {
        ui::UIObject* frame;
        int startY;
        long startTop;
        double rowsPerPixel;
    };
    std::optional<Drag> drag_;
    struct DesignDrag {
        enum class Mode { Move, Resize, Band, Edge, Field } mode = Mode::Move;
        QPoint start, now;  // page twips
        std::string band;   // Edge: the report band whose height is dragged
        std::pair<std::string, std::string> field;  // Field: the table and field dragged from the field list
        int dx = 0, dy = 0;  // on the grid
    };
    std::optional<DesignDrag> designDrag_;
    int wheelRest_ = 0;
    QPointer<ListPopup> popup_;
    FormAccessibility accessibility_{*this};
};

}  // namespace host::qt
