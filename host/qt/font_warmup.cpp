// The font configuration, the font list and the default font of forms, loaded
// on a thread of their own. Fontconfig keeps one configuration for the
// process, and Qt's font database is shared by all threads under its own
// lock, so what this thread reads and matches is there when the first window
// paints.
#include "host/qt/font_warmup.h"

#include <fontconfig/fontconfig.h>

#include <QFontMetrics>

#include "host/qt/form_painter.h"

namespace host::qt {

FontWarmup::FontWarmup()
    : thread_([made = made_.get_future()]() mutable {
          // The configuration files and the font caches: no application needed.
          FcInit();
          if (!made.get()) return;
          // Measuring a text makes Qt build its font list and match the
          // family with its fallbacks.
          QFontMetrics(toQFont(host::Font{})).height();
      }) {}

void FontWarmup::applicationMade() {
    if (told_) return;
    told_ = true;
    made_.set_value(true);
}

FontWarmup::~FontWarmup() {
    if (!told_) made_.set_value(false);
    if (thread_.joinable()) thread_.join();
}

}  // namespace host::qt
