// Starting zorbel on the Qt desktop, and the painter for the scripted
// desktop's snapshots.
#pragma once

#include <filesystem>
#include <functional>

#include "host/scripted/scripted_desktop.h"
#include "host/ui/runtime.h"

namespace app {

// Plays the start-up script on the Qt desktop and runs until the last window
// has closed; `beforeStart` runs once the desktop is there. Uses the running
// QApplication if there is one. Exit code 0, or 2 when the start-up script
// can't be played.
// With a workspace, a second program on it can bring the main window to the
// front (a local socket).
int runQtDesktop(host::ui::Runtime& rt, const std::filesystem::path& startupScript, int argc, char** argv,
                 const std::function<void()>& beforeStart = {}, const std::filesystem::path& workspace = {});

// Paints a form into a PNG; makes a QGuiApplication on the offscreen
// platform the first time when there is none.
host::scripted::ScriptedDesktop::Snapshotter makeSnapshotter(int argc, char** argv);
// Writes a report's pages as PDF, the same way.
host::scripted::ScriptedDesktop::Exporter makeExporter(int argc, char** argv);

}  // namespace app
