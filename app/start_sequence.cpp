// The start-up order both desktops share: the workspace's unwritable parts are
// told first, then the start-up script plays and a failure to play it ends the run.
#include "app/start_sequence.h"

#include "startup/launcher_names.h"

namespace app {

int playStartupScript(host::ui::Runtime& rt, const std::filesystem::path& script,
                      const std::function<void()>& tellUnwritable, std::ostream& err) {
    if (tellUnwritable) tellUnwritable();
    auto played = rt.playFile(script, launcher::kStartupScript);
    if (played) return 0;
    err << "zorbel: the start-up script " << script.string() << " cannot be played: " << played.reason()
        << std::endl;
    return 2;
}

}  // namespace app
