// How long a write waits for another program that holds a table, for the
// host's own tables (SQLite's busy timeout) and dBASE files (their lock)
// alike, and the reason given when the wait runs out.
#pragma once

namespace host::data {

inline constexpr int kBusyTimeoutMs = 2000;
inline constexpr const char* kBusyReason = "the table is busy (another program is using it)";

}  // namespace host::data
