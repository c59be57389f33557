#include "host/qt/snapshot.h"

#include <QGuiApplication>
#include <QImage>

#include "host/qt/form_painter.h"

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
    QImage img = paintForm(form, Scale{1.0});
    if (!img.save(QString::fromStdString(file), "PNG")) {
        if (reason) *reason = "cannot write " + file;
        return false;
    }
    return true;
}

}  // namespace host::qt
