// The accessibility of a report preview's page: a document whose children
// are the shown page's texts in reading order (top to bottom, left to
// right). A text's node is built when a screen reader asks for it and
// answers as gone once another page shows or the report has closed.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <map>
#include <utility>

namespace host::qt {

class ReportWindow;

class ReportAccessibility {
public:
    explicit ReportAccessibility(ReportWindow& window) : window_(window) {}
    ~ReportAccessibility() { forget(); }
    ReportAccessibility(const ReportAccessibility&) = delete;
    ReportAccessibility& operator=(const ReportAccessibility&) = delete;

    // Texts of the page shown now; 0 once the report has closed.
    int count() const;
    QString textAt(long page, int index) const;
    QRect rectAt(long page, int index) const;  // global pixels
    bool live(long page, int index) const;
    // The node of the shown page's index-th text.
    QAccessibleInterface* node(int index);
    int indexOf(const QAccessibleInterface* node) const;
    QAccessibleInterface* pageInterface() const;
    // The page shown changed: a screen reader reads it afresh.
    void pageChanged();
    // The report closed: every node is removed.
    void forget();

private:
    long shownPage() const;
    ReportWindow& window_;
    std::map<std::pair<long, int>, QAccessible::Id> ids_;
};

// The interface of a report window's page view; null for other objects.
QAccessibleInterface* reportInterfaceFor(QObject* o);

}  // namespace host::qt
