// The window of an open form: shows its page, keeps the objects' places when
// resized, scrolls to the focus, and turns keys and the mouse into the form's input.
#include "host/qt/form_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>

#include "host/qt/first_paint.h"
#include "host/qt/form_painter.h"
#include "host/qt/key_map.h"
#include "host/qt/list_popup.h"
#include "host/qt/qt_desktop.h"
#include "host/ui/documents/design_session.h"
#include "host/ui/documents/table_view.h"

namespace host::qt {

using ui::ObjectKind;
using ui::UIObject;

namespace {

// Connects one form to a Qt widget: it paints the form's image at a scrolled origin and turns
// widget positions back into page twips to find the object meant by the mouse. Input reaches the
// form through QtDesktop::deliver, as small calls that hold their own pointer to the form.
// Handling it can close the form, after which detach() clears form_; the handlers therefore test
// form_ first. layoutBars() is the place where the scroll position becomes origin_, which painting
// and hit testing both rely on.
const int kDialogFrame = 3;  // pixels round the page of a dialog without title bar
const int kWheelRows = 3;    // rows a wheel notch scrolls
const int kStatusLinePx = 20;  // the status line below a user's form

// CustomizeWindowHint switches off Qt's default decorations, so each wanted button has to be
// named. A dialog without a title bar leaves early with no system frame at all; paintEvent draws
// its border instead.
Qt::WindowFlags flagsFor(const ui::WindowStyle& w) {
    Qt::WindowFlags f = w.dialog ? Qt::Dialog : Qt::Window;
    if (w.dialog && !w.titleBar) return f | Qt::FramelessWindowHint;
    f |= Qt::CustomizeWindowHint;
    if (w.titleBar) f |= Qt::WindowTitleHint;
    if (w.controlMenu) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (!w.dialog && w.minimizeBox) f |= Qt::WindowMinimizeButtonHint;
    if (!w.dialog && w.maximizeBox) f |= Qt::WindowMaximizeButtonHint;
    return f;
}

}  // namespace

FormWindow::FormWindow(QtDesktop& desktop, ui::Form& form) : QWidget(nullptr), desktop_(desktop), form_(&form) {
    setWindowFlags(flagsFor(form.window));
    // Qt then doesn't clear the background before painting, which obliges paintEvent to fill the
    // whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Move events arrive only while a button is held, which is all that dragging needs.
    setMouseTracking(false);
    std::string title = form.title;
    if (form.mode == ui::FormMode::Design) title += " [Design]";
    setWindowTitle(QString::fromStdString(title));

    // A logical density of 120 dpi gives a factor of 1.25. The device pixel ratio is left out,
    // since widget positions don't include it; paintEvent adds it.
    QScreen* s = screen();
    double dpi = s ? s->logicalDotsPerInch() : 96.0;
    scale_.factor = dpi > 0 ? dpi / 96.0 : 1.0;
    // The margin, and the status line's height further down, must be set before contentSize() is
    // asked, as it adds both to the page.
    framed_ = form.window.dialog && !form.window.titleBar;
    margin_ = framed_ ? kDialogFrame : 0;
    origin_ = QPoint(margin_, margin_);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    vbar_ = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar* bar : {hbar_, vbar_}) {
        bar->hide();
        bar->setFocusPolicy(Qt::NoFocus);  // keys stay with the form
        // A moved bar runs the whole layout again, which sets origin_ and repaints. The layout
        // blocks the bars' signals while it changes them, so this doesn't call itself.
        connect(bar, &QScrollBar::valueChanged, this, [this] { layoutBars(); });
    }
    if (form.wantsStatusLine()) statusH_ = kStatusLinePx;
    QSize size = contentSize();
    if (form.window.dialog || !form.window.sizingBorder) {
        // Fixed, but never beyond the screen: what does not fit scrolls.
        if (s) size = size.boundedTo(s->availableGeometry().size());
        setFixedSize(size);
    } else {
        resize(size);
    }
}

FormWindow::~FormWindow() = default;

// Cuts the window loose from its form. The drags go too, because they belong to objects of that
// form; a later mouse move then finds nothing to do.
void FormWindow::detach() {
    form_ = nullptr;
    drag_.reset();
    designDrag_.reset();
    if (popup_) popup_->close();
    accessibility_.forget();
}

void FormWindow::setModal(bool modal) {
    Qt::WindowModality want = modal ? Qt::ApplicationModal : Qt::NonModal;
    if (windowModality() == want) return;
    // Qt takes a new modality only while the window is hidden.
    bool shown = isVisible();
    // The position is noted before hiding and set again before showing, so that the window comes
    // back where it was.
    QPoint at = pos();
    if (shown) hide();
    setWindowModality(want);
    if (shown) {
        move(at);
        show();
        raise();
        activateWindow();
    }
}

// Includes the scroll position through origin_, so the result is right for the present view and
// out of date after the next scroll.
QPoint FormWindow::widgetPoint(int x, int y) const { return origin_ + QPoint(scale_.px(x), scale_.px(y)); }

// The inverse of widgetPoint(). At factor 1, the tenth pixel from the origin spans 150 to 165
// twips and gives 157; its left edge would sit right on the border with its neighbour.
QPoint FormWindow::pageTwips(QPoint p) const {
    QPoint q = p - origin_;
    // The middle of the pixel, so a point maps back into the pixel it came from.
    return QPoint(static_cast<int>(scale_.twips(q.x() + 0.5)), static_cast<int>(scale_.twips(q.y() + 0.5)));
}

// `row` counts from 1 among the visible rows; 0 leaves the object where the form has it. The
// record's own place is that of row 1, so row 3 with a record 300 twips high adds 600.
QPoint FormWindow::centreOf(const UIObject& o, long row) const {
    host::Rect r = o.pageRect();
    if (row > 0 && form_) {
        if (UIObject* frame = form_->frameOf(o)) {
            for (auto& c : frame->children())
                if (c->kind() == ObjectKind::Record) r.y += static_cast<int>((row - 1) * c->rect.h);
        }
    }
    QPoint a = widgetPoint(r.x, r.y), b = widgetPoint(r.x + r.w, r.y + r.h);
    return QPoint((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
}

QString FormWindow::statusLine() const {
    if (!form_ || statusH_ == 0) return QString();
    return QString::fromStdString(form_->statusText());
}

// Painted without the device pixel ratio, so a pixel of this image is a pixel in widget
// coordinates.
QImage FormWindow::image() const {
    if (!form_) return QImage();
    return paintForm(*form_, scale_);
}

// ---------------------------------------------------------------- size and scrolling

QSize FormWindow::contentSize() const {
    // After detach() there is no page to measure, and a size of one pixel stands in for it.
    QSize page = form_ ? imageSize(*form_, scale_) : QSize(1, 1);
    return QSize(page.width() + 2 * margin_, page.height() + 2 * margin_ + statusH_);
}

void FormWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Fitting comes before layoutBars(), which measures the page to decide on the scroll bars.
    if (form_ && form_->mode == ui::FormMode::Run && ui::isTableView(*form_)) {
        // The columns take the window's width, more rows its height.
        ui::fitTableView(*form_, static_cast<int>(scale_.twips(width() - 2 * margin_)),
                         static_cast<int>(scale_.twips(height() - 2 * margin_)));
    }
    layoutBars();
}

void FormWindow::layoutBars() {
    // The status line keeps the bottom of the window; the page scrolls above it.
    QSize content = contentSize() - QSize(0, statusH_);
    int ext = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    int w = width(), h = height() - statusH_;
    // A bar takes room from the other direction and can make the second bar necessary. In a window
    // of 500 by 400 with bars 16 wide, a page of 490 by 450 needs the vertical bar; that leaves
    // 484 across, so the horizontal one is needed too.
    bool needH = content.width() > w, needV = content.height() > h;
    if (needH && !needV) needV = content.height() > h - ext;
    if (needV && !needH) needH = content.width() > w - ext;
    int viewW = w - (needV ? ext : 0), viewH = h - (needH ? ext : 0);
    // A bar that isn't needed gets the range 0 to 0, which brings its value back to 0 and the page
    // back to its corner. The page step holds the visible length, and followFocus() reads it from
    // there.
    auto set = [](QScrollBar* bar, bool need, int range, int page, QRect at) {
        QSignalBlocker quiet(bar);
        bar->setRange(0, need ? std::max(0, range) : 0);
        bar->setPageStep(std::max(1, page));
        bar->setSingleStep(20);
        bar->setGeometry(at);
        bar->setVisible(need);
    };
    set(hbar_, needH, content.width() - viewW, viewW, QRect(0, h - ext, viewW, ext));
    set(vbar_, needV, content.height() - viewH, viewH, QRect(w - ext, 0, ext, viewH));
    // Has to follow the ranges: setting a smaller range can pull a bar's value back, and the
    // origin must use the value that remains.
    origin_ = QPoint(margin_ - hbar_->value(), margin_ - vbar_->value());
    update();
}

// Scrolls just far enough to show the focused object, and in a table the current row of it.
void FormWindow::followFocus() {
    if (!form_ || !form_->focus() || (!hbar_->isVisible() && !vbar_->isVisible())) return;
    const UIObject* f = form_->focus();
    long row = 0;
    // The row's place in the view: current row 14 with top row 11 gives 4. A current row above the
    // view counts as 1.
    if (UIObject* frame = form_->frameOf(*f))
        if (ui::Binding* b = form_->binding(*frame)) row = std::max<long>(1, b->currentRow() - frame->topRow + 1);
    // Acts only when the focus or its row has changed. Otherwise it would undo the user's own
    // scrolling.
    if (f == followed_ && row == followedRow_) return;
    followed_ = f;
    followedRow_ = row;
    // The object's rectangle in the page's own pixels, from the page's corner.
    QPoint c = centreOf(*f, row) - origin_;
    host::Rect r = f->pageRect();
    QRect want(c.x() - scale_.px(r.w) / 2, c.y() - scale_.px(r.h) / 2, scale_.px(r.w), scale_.px(r.h));
    want.translate(margin_, margin_);
    // An object that begins before the view, or is too large for it, is shown from its start; one
    // that ends behind it moves in by its end. With a view of 300 at value 0, an object from 350
    // to 370 sets the bar to 370 + 4 - 300 = 74. setValue keeps the result within the range.
    auto bring = [](QScrollBar* bar, int from, int to, int view) {
        if (!bar->isVisible()) return;
        const int room = 4;  // a little of what lies around stays in view
        if (to - from + 2 * room > view || from - room < bar->value())
            bar->setValue(from - room);
        else if (to + room > bar->value() + view)
            bar->setValue(to + room - view);
    };
    bring(hbar_, want.left(), want.right() + 1, hbar_->pageStep());
    bring(vbar_, want.top(), want.bottom() + 1, vbar_->pageStep());
}

// ---------------------------------------------------------------- painting

void FormWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette::shadow);  // beyond the page
    if (!form_) return;
    double dpr = devicePixelRatioF();
    // Painted at the screen's real pixels and then marked with the ratio, so that drawImage puts
    // it down at its logical size. At a ratio of 2 the image has twice the pixels on the same
    // area, which keeps text sharp.
    QImage img = paintForm(*form_, Scale{scale_.factor * dpr});
    img.setDevicePixelRatio(dpr);
    p.drawImage(origin_, img);
    // Drawn after the page, so it covers whatever part of the page is scrolled beneath it.
    if (statusH_ > 0) {
        QRect line(0, height() - statusH_, width(), statusH_);
        p.fillRect(line, palette::face);
        p.fillRect(QRect(line.left(), line.top(), line.width(), 1), palette::shadow);
        p.setPen(Qt::black);
        p.drawText(line.adjusted(6, 1, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, statusLine());
    }
    // Three rings of one pixel fill the width of kDialogFrame. They too come after the page, which
    // can be scrolled into the margin.
    if (framed_) {
        QRect r = rect();
        auto ring = [&](QRect q, const QColor& tl, const QColor& br) {
            p.fillRect(QRect(q.left(), q.top(), q.width(), 1), tl);
            p.fillRect(QRect(q.left(), q.top(), 1, q.height()), tl);
            p.fillRect(QRect(q.left(), q.bottom(), q.width(), 1), br);
            p.fillRect(QRect(q.right(), q.top(), 1, q.height()), br);
        };
        ring(r, palette::light, Qt::black);
        ring(r.adjusted(1, 1, -1, -1), Qt::white, palette::shadow);
        ring(r.adjusted(2, 2, -2, -2), palette::face, palette::face);
    }
    windowPainted();
    desktop_.painted();
}

// ---------------------------------------------------------------- input

bool FormWindow::event(QEvent* e) {
    // Tab and Shift+Tab go to the form, not to Qt's focus chain.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QWidget::event(e);
}

void FormWindow::keyPressEvent(QKeyEvent* e) {
    e->accept();
    if (!form_) return;
    // The message log is the desktop's own, reachable from every form.
    if (e->key() == Qt::Key_L && e->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
        desktop_.showMessageLog();
        return;
    }
    // A key that has no meaning for the form gives nothing here and is dropped.
    auto k = toKeyPress(*e);
    if (!k) return;
    // The lambda takes this copy of the pointer and not form_, which can become null during the
    // call. It holds the key by reference, so the call must run before this method returns.
    ui::Form* f = form_;
    desktop_.deliver(*f, [f, &k] { f->keyPress(*k); });
}

void FormWindow::press(QMouseEvent* e, bool twice) {
    if (!form_) return;
    // A design session sees the press first; what it doesn't take goes on as an ordinary click.
    if (ui::designOf(*form_) && designPress(e, twice)) return;
    ui::Form* f = form_;
    Hit h = hitTest(*f, pageTwips(e->position().toPoint()));
    if (!h.object) return;
    UIObject* o = h.object;
    long row = h.row;
    // Tested before the scroll bar parts, so a right click on a scroll bar goes to the hit object
    // and doesn't scroll.
    if (e->button() == Qt::RightButton) {
        desktop_.deliver(*f, [f, o, row] { f->rightClick(*o, row).discard(); });
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    // Comes before the test for a double click. Qt sends the second of two quick presses as a
    // double click, and on an arrow it should scroll once more.
    if (h.part != Hit::Part::Object) {
        UIObject* frame = h.frame;
        long shown = f->rowsShown(*frame);
        // Rows to move: negative towards the first row. A page is as many rows as the frame shows.
        long by = 0;
        switch (h.part) {
            case Hit::Part::ScrollUp: by = -1; break;
            case Hit::Part::ScrollDown: by = 1; break;
            case Hit::Part::PageUp: by = -shown; break;
            case Hit::Part::PageDown: by = shown; break;
            default: break;
        }
        if (h.part == Hit::Part::Thumb) {
            auto sb = scrollBarOf(*f, *frame);
            if (!sb) return;
            // The pixels the thumb can travel, spread over the rows it can scroll: a range of 40
            // over 80 free pixels is half a row a pixel. With no room to travel the ratio is 0 and
            // dragging does nothing.
            int freePx = scale_.px(sb->track.h - sb->thumb.h);
            drag_ = Drag{frame, e->position().toPoint().y(), frame->topRow,
                         freePx > 0 ? static_cast<double>(sb->range) / freePx : 0.0};
            return;
        }
        desktop_.deliver(*f, [f, frame, by] { f->scroll(*frame, by); });
        return;
    }
    if (twice)
        desktop_.deliver(*f, [f, o, row] { f->doubleClick(*o, row).discard(); });
    else
        desktop_.deliver(*f, [f, o, row] { f->click(*o, row).discard(); });
}

void FormWindow::mousePressEvent(QMouseEvent* e) { press(e, false); }

void FormWindow::mouseDoubleClickEvent(QMouseEvent* e) { press(e, true); }

void FormWindow::mouseMoveEvent(QMouseEvent* e) {
    if (designDrag_) return designMove(e);
    if (!drag_ || !form_) return;
    // Reckoned from where the drag began, not from the last move, so rounding doesn't add up. At
    // half a row a pixel, 7 pixels down from top row 1 gives 1 + 4 = 5.
    long want = drag_->startTop +
                static_cast<long>(std::lround((e->position().toPoint().y() - drag_->startY) * drag_->rowsPerPixel));
    UIObject* frame = drag_->frame;
    // scroll() takes a distance, so the wanted row is compared with the present one; moves too
    // small to change the row send nothing.
    long by = want - frame->topRow;
    if (by == 0) return;
    ui::Form* f = form_;
    desktop_.deliver(*f, [f, frame, by] { f->scroll(*frame, by); });
}

void FormWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (designDrag_) designRelease(e);
    drag_.reset();
}

void FormWindow::wheelEvent(QWheelEvent* e) {
    e->accept();
    if (!form_) return;
    // Fine wheels and touchpads send less than the 120 of a full notch, so the remainder is kept:
    // three steps of 50 make one notch and leave 30. The division rounds towards zero, so it works
    // the same in both directions.
    wheelRest_ += e->angleDelta().y();
    int notches = wheelRest_ / 120;
    if (notches == 0) return;
    wheelRest_ -= notches * 120;
    ui::Form* f = form_;
    Hit h = hitTest(*f, pageTwips(e->position().toPoint()));
    // Over a scroll bar or row the hit names the frame; elsewhere the object's surrounding table
    // frame is looked up. Outside a table the wheel does nothing.
    UIObject* frame = h.frame ? h.frame : h.object ? h.object->enclosing(ObjectKind::TableFrame) : nullptr;
    if (!frame) return;
    // Turning the wheel away from the user gives a positive angle but moves towards the first row,
    // hence the minus.
    long by = -static_cast<long>(notches) * kWheelRows;
    desktop_.deliver(*f, [f, frame, by] { f->scroll(*frame, by); });
}

void FormWindow::closeEvent(QCloseEvent* e) {
    // The host closes the window (or doesn't); windowClosed then removes it.
    e->ignore();
    if (!form_) return;
    ui::Form* f = form_;
    desktop_.deliver(*f, [f] { f->requestClose(); });
}

void FormWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The event comes for losing activation as well as gaining it, so the window asks whether it
    // is the active one. A form that may not take input now isn't made the active form.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && form_ && desktop_.acceptsInput(*form_))
        desktop_.runtime().activate(*form_);
}

// ---------------------------------------------------------------- drop-down list

void FormWindow::openList(UIObject& dd) {
    if (!form_) return;
    // The choices belong to the list child if there is one, otherwise to the field itself.
    UIObject* holder = dd.list() ? dd.list() : &dd;
    if (popup_) popup_->close();
    popup_ = new ListPopup(*this, dd);
    host::Rect r = dd.pageRect();
    // This QRect constructor takes the last pixel inside as its second corner, so one pixel comes
    // off the outer corner on both axes.
    QRect field(mapToGlobal(widgetPoint(r.x, r.y)), mapToGlobal(widgetPoint(r.x + r.w, r.y + r.h)) - QPoint(1, 1));
    popup_->open(holder->items, holder->selection, field);
}

void FormWindow::pick(UIObject& dd, const std::string& text) {
    if (!form_) return;
    ui::Form* f = form_;
    // The text is copied into the call, while the field is held by reference and must live until
    // the call has run.
    desktop_.deliver(*f, [f, &dd, text] { f->pick(dd, text).discard(); });
    // Picking can run code that closes the form, so form_ is tested again before the window takes
    // the activation back.
    if (form_ && isVisible()) activateWindow();
}

}  // namespace host::qt
