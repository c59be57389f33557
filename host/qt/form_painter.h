// Paints a form: a pure function from its object tree and state (values,
// focus, caret, current rows, the pressed button, design-mode selection) to
// an image of its page.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>

#include "host/qt/form_layout.h"
#include "host/ui/form.h"

namespace host::qt {

// The image is `factor` times the page's size at 96 dpi (15 twips a pixel);
// texts are set at 96 * factor dpi.
QImage paintForm(ui::Form& form, const Scale& scale = {});

QFont toQFont(const host::Font& f);
inline QColor toQColor(const host::Color& c) { return QColor(c.r, c.g, c.b); }

// Colours the painter uses where a form names none.
namespace palette {
inline const QColor face{192, 192, 192};       // buttons, scroll bars
inline const QColor light{223, 223, 223};
inline const QColor shadow{128, 128, 128};
inline const QColor highlight{0, 0, 128};      // the current row while the frame has the focus
inline const QColor dimHighlight{128, 128, 128};  // the current row otherwise
inline const QColor outline{0, 0, 160};        // design mode: outlines and names
inline const QColor selection{220, 0, 0};      // design mode: the selected object
inline const QColor panel{255, 255, 240};      // design mode: the properties panel
}  // namespace palette

}  // namespace host::qt
