// The host's FileSystem operations on host names.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "host/data/host_names.h"

namespace host::data {

// Files that open forms and table views of the host are using; such a file
// is not deleted. Paths are kept in canonical form, counted.
class FilesInUse {
public:
    void add(const std::filesystem::path& p);
    void remove(const std::filesystem::path& p);
    bool contains(const std::filesystem::path& p) const;

private:
    std::map<std::string, int> counts_;
};

// Adds one record per regular file matching `mask` (hidden files and links
// to regular files included, directories never) to the table `tableName`,
// creating it (Name A255, Size N, Date D, Time T) when missing and otherwise
// keeping its structure, key and records, in one transaction. A mask without
// directory lists the working directory. Names that host names could not
// reach back (holding "\\", or not valid UTF-8) are left out.
bool enumFileList(const HostNames& names, const std::string& mask, const std::string& tableName,
                  std::string* reason);

// Deletes exactly the one named regular file (no default extension, no
// wildcards, never a directory); a table's SQLite side files go with it.
bool deleteFile(const HostNames& names, const std::string& fileName, const FilesInUse& inUse,
                std::string* reason);

// True only for an existing regular file (no default extension added).
bool isFile(const HostNames& names, const std::string& fileName);

// Splits a full file name into "DRIVE" (a leading ":alias:"), "PATH" (up to
// and with the last separator), "NAME" (the file name without extension) and
// "EXT" (from the last "." of the file name on, with the point).
std::map<std::string, std::string> splitFullFileName(const std::string& fullName);

// Where the extension of a file name (no directory) starts: the last "."
// that has a character other than "." before it. npos when there is none,
// so ".profile" and ".." have no extension, "name." has the extension ".".
std::string::size_type extensionStart(const std::string& fileName);

}  // namespace host::data
