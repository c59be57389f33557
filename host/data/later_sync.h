// Table files whose wait for the disk comes later. A listing into an empty
// table writes nothing that listing the folder again would not give back: it
// commits without waiting for the disk (a killed program still leaves the
// table whole, the system holds what was written), and the file is synced
// once the program has a moment, so that the first window does not wait for it.
#pragma once

#include <filesystem>

namespace host::data {

// `file` is synced at the next syncPendingFiles().
void syncLater(const std::filesystem::path& file);

// Syncs `file` now (and takes it from those that wait).
void syncFile(const std::filesystem::path& file);

// Whether a file waits for its sync.
bool filesWaitForSync();

// Syncs every file that waits, each once; one that cannot be opened any more
// (deleted, renamed) has nothing left to sync.
void syncPendingFiles();

}  // namespace host::data
