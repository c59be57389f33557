// The one key under which the host knows a file: its canonical path (links
// and ".." resolved as far as the file exists), or its absolute normal path
// when it can't be made canonical. Files in use, change stamps and kept
// table connections all look files up by it, so that two spellings of one
// file are one file everywhere.
#pragma once

#include <filesystem>
#include <string>

namespace host::data {

std::string fileKey(const std::filesystem::path& file);

}  // namespace host::data
