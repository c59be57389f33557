#include "host/qt/snapshot.h"

#include <QGuiApplication>
#include <QImage>

#include "host/qt/form_painter.h"
#include "host/qt/report_painter.h"
#include "host/ui/report_document.h"

namespace host::qt {

bool saveSnapshot(ui::Form& form, const std::string& file, std::string* reason) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (reason) *reason = "painting needs a Qt GUI application";
        return false;
    }
    if (!form.page()) {
        if (reason) *reason = "the window " + form.title + " has no page";
        return false;
    }
    // A report's preview shows its current page.
    ui::ReportDocument* doc = ui::reportOf(form);
    QImage img = doc && doc->mode() == ui::FormMode::Run
                     ? reportPageImage(doc->page(), doc->report().paper, 1.0 / ui::kTwipsPerPixel)
                     : paintForm(form, Scale{1.0});
    if (!img.save(QString::fromStdString(file), "PNG")) {
        if (reason) *reason = "cannot write " + file;
        return false;
    }
    return true;
}

}  // namespace host::qt
