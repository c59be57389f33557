// The host's FileSystem operations on host names.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "host/core/result.h"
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
// creating it (one field, Name A255, unkeyed) when missing and otherwise
// keeping its structure, key and records, in one transaction; an existing
// table's fields Size, Date and Time, where it has them, get the file's size
// and the date and time of its last change. A mask without
// directory lists the working directory. Names whose host name (the mask's
// folder part followed by the name) would not lead back to that very file
// are left out: names holding "\\", names not valid UTF-8, and, for a mask
// without folder, names starting with ":" (read as an alias).
// A mask whose folder does not exist, or whose alias is not defined, lists
// nothing: a failure of the kind NotFound, with the table unchanged. A mask
// under a server alias lists the server's tables and views as NAME.db (no
// size, date or time); a server that can't be reached lists nothing, with
// the reason.
Result<> enumFileList(const HostNames& names, const std::string& mask, const std::string& tableName);

// Deletes exactly the one named regular file (no default extension, no
// wildcards: a "*" or "?" in the name is part of that one file's name; never
// a directory). A link to a regular file is a file: the link is removed, not
// its target. When the file is an SQLite database (its header says so), its
// side files name-journal, name-wal and name-shm go with it, each only when
// it is one SQLite made (empty, or with the header of its kind): a journal
// left behind would be played into a new database of the same name. So do a
// dBASE table's own memo file (.dbt, only when its header says it has one)
// and code page file (.cpg). Any other file's neighbours stay, whatever
// their names. A file in `inUse` is not
// deleted. Fails with the reason: name not resolvable (undefined alias,
// empty), missing, a folder or other non-file, a name ending in a
// separator, in use, or the removal failing. A table on a server is never
// deleted: the host refuses, saying so.
Result<> deleteFile(const HostNames& names, const std::string& fileName, const FilesInUse& inUse);

// True only for an existing regular file, or a link to one (no default
// extension added), or a table on a server (NAME.db) that the server has. False for a folder, a bare ":alias:", a name ending in a
// separator, "", and an undefined alias.
bool isFile(const HostNames& names, const std::string& fileName);

// Splits a full file name into "DRIVE" (a leading ":alias:", only when the
// name starts with ":" and has a second ":"; there are no drive letters),
// "PATH" (after the drive, up to and with the last "\\" or "/"), "NAME" (the
// file name without extension) and "EXT" (from the last "." of the file name
// on, with the point; extensionStart). Pure text: nothing is looked up.
//   "README" -> NAME "README", EXT ""      "a.b.c" -> "a.b", ".c"
//   "name."  -> "name", "."                 ".profile" -> ".profile", ""
//   ":form:sub\\x.FSL" -> ":form:", "sub\\", "x", ".FSL"
//   "/abs/x" -> "", "/abs/", "x", ""        "a:b.fsl" -> "", "", "a:b", ".fsl"
std::map<std::string, std::string> splitFullFileName(const std::string& fullName);

// Where the extension of a file name (no directory) starts: the last "."
// that has a character other than "." before it. npos when there is none,
// so ".profile" and ".." have no extension, "name." has the extension ".".
std::string::size_type extensionStart(const std::string& fileName);

}  // namespace host::data
