// A form's page, or a report preview's current page, painted to a PNG file at
// 96 dpi for the scripted desktop's snapshot command.
#include "host/qt/snapshot.h"

#include <QGuiApplication>
#include <QImage>

#include "host/qt/form_painter.h"
#include "host/qt/report_painter.h"
#include "host/ui/documents/report_document.h"

namespace host::qt {

Result<> saveSnapshot(ui::Form& form, const std::string& file) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return fail("painting needs a Qt GUI application");
    if (!form.page()) return fail("the window " + form.title + " has no page");
    // A report's preview shows its current page.
    ui::ReportDocument* doc = ui::reportOf(form);
    QImage img = doc && doc->mode() == ui::FormMode::Run
                     ? reportPageImage(doc->page(), doc->report().paper, 1.0 / host::kTwipsPerPixel)
                     : paintForm(form, Scale{1.0});
    if (!img.save(QString::fromStdString(file), "PNG")) return fail("cannot write " + file);
    return {};
}

}  // namespace host::qt
