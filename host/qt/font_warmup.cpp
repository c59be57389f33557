// The font list and the default font of forms, loaded on a thread of their own.
// Qt's font database is shared by all threads and guarded by its own lock, so
// what this thread reads and matches is there when the first window paints.
#include "host/qt/font_warmup.h"

#include <QFontMetrics>

#include "host/qt/form_painter.h"

namespace host::qt {

FontWarmup::FontWarmup()
    : thread_([] {
          // Measuring a text makes Qt read the configuration, build the
          // font list and match the family with its fallbacks.
          QFontMetrics(toQFont(host::Font{})).height();
      }) {}

FontWarmup::~FontWarmup() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace host::qt
