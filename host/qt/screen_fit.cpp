// Keeps new windows inside the screen's available area. The frame the
// window manager adds is known only once a window has shown, so the fit is
// made before showing (on the window's own size) and again after.
#include "host/qt/screen_fit.h"

#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QPointer>
#include <algorithm>

namespace host::qt {

QRect fitInto(const QRect& frame, const QRect& area) {
    int w = std::min(frame.width(), area.width());
    int h = std::min(frame.height(), area.height());
    int x = std::clamp(frame.x(), area.left(), area.left() + area.width() - w);
    int y = std::clamp(frame.y(), area.top(), area.top() + area.height() - h);
    return QRect(x, y, w, h);
}

namespace {

void fitNow(QWidget& w) {
    QScreen* s = w.screen();
    if (!s) return;
    QRect frame = w.frameGeometry();
    // The frame round the window's own area: title bar and borders; before
    // the window shows, as the style would draw them.
    QSize extra = frame.size() - w.size();
    if (!w.isVisible() && !(w.windowFlags() & Qt::FramelessWindowHint)) {
        int border = w.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &w);
        int title = w.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &w);
        extra = extra.expandedTo(QSize(2 * border, title + 2 * border));
        frame.setSize(w.size() + extra);
    }
    QRect fit = fitInto(frame, s->availableGeometry());
    QSize inner = fit.size() - extra;
    if (inner != w.size()) {
        if (w.minimumSize() == w.maximumSize())
            w.setFixedSize(inner);
        else
            w.resize(inner);
    }
    if (fit.topLeft() != frame.topLeft()) w.move(fit.topLeft());
}

}  // namespace

void openInsideScreen(QWidget& w, QPoint wanted) {
    w.move(wanted);
    fitNow(w);
    // Once shown, the window manager's frame is known: fit again with it.
    QPointer<QWidget> later(&w);
    for (int ms : {0, 250}) {
        QTimer::singleShot(ms, &w, [later] {
            if (later && later->isVisible()) fitNow(*later);
        });
    }
}

}  // namespace host::qt
