// The demo workspace's folder for one run: its name told on standard error, and
// its removal at the end unless --keep-demo asks to keep it.
#include "app/demo_folder.h"

namespace app {

DemoFolder::~DemoFolder() {
    if (keep_ || dir_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);  // nothing to tell anyone at the end of the run
}

std::string DemoFolder::announcement() const {
    return "zorbel: the demo workspace is " + dir_.string() +
           (keep_ ? "; it stays when zorbel ends" : "; it is removed when zorbel ends (--keep-demo keeps it)");
}

}  // namespace app
