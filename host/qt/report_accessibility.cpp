// A report preview's page read by a screen reader: its texts in reading
// order as static texts of a document, each at its place on the screen.
#include "host/qt/report_accessibility.h"

#include <QWidget>
#include <QWindow>

#include "host/qt/report_window.h"

namespace host::qt {

namespace {

// Answers a screen reader's questions about the shown report page without keeping a copy of its
// texts. AccessiblePage stands for the page widget and takes its children from the window's
// ReportAccessibility, whose node() builds a PageText on request and files its accessibility id
// under page number and index. A PageText holds just those two numbers and asks back for each
// answer, so it turns invalid once another page shows or the document is gone. ReportWindow calls
// pageChanged() and forget() to delete outdated nodes. The nodes refer to the ReportAccessibility,
// so they must not outlive it.
class PageText : public QAccessibleInterface {
public:
    PageText(ReportAccessibility& page, long pageNo, int index) : page_(page), pageNo_(pageNo), index_(index) {}
    int index() const { return index_; }
    bool isValid() const override { return page_.live(pageNo_, index_); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return isValid() ? page_.pageInterface() : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? page_.textAt(pageNo_, index_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return isValid() ? page_.rectAt(pageNo_, index_) : QRect(); }
    QAccessible::Role role() const override { return isValid() ? QAccessible::StaticText : QAccessible::NoRole; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        s.invalid = !isValid();
        return s;
    }

private:
    ReportAccessibility& page_;
    long pageNo_;
    int index_;
};

class AccessiblePage : public QAccessibleWidget {
public:
    AccessiblePage(QWidget* view, ReportWindow& w) : QAccessibleWidget(view, QAccessible::Document), window_(w) {}
    int childCount() const override { return window_.accessibility().count(); }
    QAccessibleInterface* child(int index) const override { return window_.accessibility().node(index); }
    int indexOfChild(const QAccessibleInterface* c) const override { return window_.accessibility().indexOf(c); }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The point is in global pixels, as is each text's rect(). Where texts overlap, the first
        // in reading order is taken.
        for (int i = 0, n = childCount(); i < n; ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        return window_.counterText();
    }

private:
    ReportWindow& window_;
};

}  // namespace

long ReportAccessibility::shownPage() const {
    ui::ReportDocument* doc = window_.document();
    return doc ? doc->currentPage() : 0;
}

int ReportAccessibility::count() const {
    ui::ReportDocument* doc = window_.document();
    // An empty report has no page to ask for texts, so page() is not reached.
    if (!doc || doc->pageCount() == 0) return 0;
    return static_cast<int>(doc->page().textsInReadingOrder().size());
}

bool ReportAccessibility::live(long page, int index) const {
    // Page 0 means no document. It is refused explicitly because shownPage() also gives 0 then,
    // and the two would match. A node for page 2, index 2 is live while page 2 shows and has at
    // least three texts.
    return page != 0 && page == shownPage() && index >= 0 && index < count();
}

QString ReportAccessibility::textAt(long page, int index) const {
    if (!live(page, index)) return QString();
    return QString::fromStdString(window_.document()->page().textsInReadingOrder()[static_cast<size_t>(index)]->text);
}

QRect ReportAccessibility::rectAt(long page, int index) const {
    if (!live(page, index)) return QRect();
    return window_.globalRectOf(window_.document()->page().textsInReadingOrder()[static_cast<size_t>(index)]->rect);
}

QAccessibleInterface* ReportAccessibility::node(int index) {
    long page = shownPage();
    if (!live(page, index)) return nullptr;
    // Asking twice for the same text gives the same node, so a reader can compare them. An id that
    // no longer leads to an interface falls through and is replaced under the same key.
    if (auto it = ids_.find({page, index}); it != ids_.end())
        if (QAccessibleInterface* i = QAccessible::accessibleInterface(it->second)) return i;
    auto* n = new PageText(*this, page, index);
    // Registering hands the node to Qt's accessibility cache; from here it is deleted through its
    // id, not with delete.
    ids_[{page, index}] = QAccessible::registerAccessibleInterface(n);
    return n;
}

int ReportAccessibility::indexOf(const QAccessibleInterface* node) const {
    // Only nodes already built can be found. One that belongs to a page no longer shown gives -1,
    // as a foreign interface does.
    for (auto& [key, id] : ids_)
        if (QAccessible::accessibleInterface(id) == node) return key.first == shownPage() ? key.second : -1;
    return -1;
}

QAccessibleInterface* ReportAccessibility::pageInterface() const {
    return QAccessible::queryAccessibleInterface(window_.pageView());
}

void ReportAccessibility::pageChanged() {
    // The texts of the page no longer shown are gone.
    long page = shownPage();
    // erase() returns the next entry, so the iterator moves on by itself only when the entry
    // stays.
    for (auto it = ids_.begin(); it != ids_.end();) {
        if (it->first.first != page) {
            QAccessible::deleteAccessibleInterface(it->second);
            it = ids_.erase(it);
        } else {
            ++it;
        }
    }
    if (!QAccessible::isActive()) return;
    if (QAccessibleInterface* p = pageInterface()) {
        // The page's name is its counter text and its children are the page's texts, so a page
        // change alters both and each gets its own event.
        QAccessibleEvent e(p, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&e);
        QAccessibleEvent r(p, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&r);
    }
}

void ReportAccessibility::forget() {
    // The map is emptied before the first node is deleted, so a lookup made during the deletions
    // finds no id that is about to go.
    auto ids = std::move(ids_);
    ids_.clear();
    for (auto& [key, id] : ids) QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* reportInterfaceFor(QObject* o) {
    if (!o->isWidgetType() || o->objectName() != "reportPage") return nullptr;
    auto* view = static_cast<QWidget*>(o);
    // The object name alone does not decide: the widget must also sit in a ReportWindow, because
    // AccessiblePage reads its children from there.
    auto* w = qobject_cast<ReportWindow*>(view->window());
    return w ? new AccessiblePage(view, *w) : nullptr;
}

}  // namespace host::qt
