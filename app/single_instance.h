// The Qt desktop's side of one program per workspace: the running program
// listens on a local socket named after its workspace; a second program on
// the same workspace asks it to bring its main window to the front, then
// says in a box that Zorbel is already running there.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace app {

// Listens for a second program's request while it lives; `raise` runs for
// each one.
class InstanceServer {
public:
    InstanceServer(const std::filesystem::path& workspace, std::function<void()> raise);
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Asks the program running on `workspace` to bring its main window to the
// front; false when none listens there.
bool askToRaise(const std::filesystem::path& workspace);

// The second program: asks the running one to come to the front (when it
// can be reached) and shows the message box. Makes its own QApplication when
// there is none.
void tellAlreadyRunning(const std::filesystem::path& workspace, int argc, char** argv);

}  // namespace app
