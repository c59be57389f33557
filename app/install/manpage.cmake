# Writes zorbel's manual page from the text of `zorbel --help`, so that the
# two never say different things, and from `zorbel --version`. Called with
# -DHELP=file -DVERSION_FILE=file -DOUT=file.
file(READ "${HELP}" help)
file(STRINGS "${VERSION_FILE}" version LIMIT_COUNT 1)
# A ";" would split the text into CMake list items.
string(REPLACE ";" "@SEMICOLON@" help "${help}")
string(REPLACE "\\" "\\\\" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "\n$" "" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

set(synopsis "")
set(options "")
set(inUsage TRUE)
foreach(line IN LISTS lines)
  if(inUsage)
    if(line STREQUAL "")
      set(inUsage FALSE)
    else()
      string(REGEX REPLACE "^Usage: zorbel *" "" line "${line}")
      string(STRIP "${line}" line)
      string(APPEND synopsis " ${line}")
    endif()
  elseif(line MATCHES "^  (\\\\-[^ ]*( [A-Z:]+)?) +(.*)$")
    # "  --option ARG   what it does": a new tagged paragraph.
    string(REPLACE "@SEMICOLON@" ";" text "${CMAKE_MATCH_3}")
    string(APPEND options ".TP\n.B ${CMAKE_MATCH_1}\n${text}\n")
  else()
    string(STRIP "${line}" line)
    string(REPLACE "@SEMICOLON@" ";" line "${line}")
    string(APPEND options "${line}\n")
  endif()
endforeach()
string(STRIP "${synopsis}" synopsis)

file(WRITE "${OUT}" ".TH ZORBEL 1 \"\" \"${version}\" \"User Commands\"
.SH NAME
zorbel \\- a compact file launcher for a small desktop database
.SH SYNOPSIS
.B zorbel
${synopsis}
.SH DESCRIPTION
Zorbel picks a directory entry such as \"Form (:Form:)\", lists the matching files, and opens,
designs, runs or deletes one by double-click, Enter, Shift+F10 or the buttons; Enter Name opens a
file by its name along a search path and remembers it. Forms are JSON files, tables are SQLite
files. Without
.B \\-\\-script
it opens its windows on the Qt desktop.
.SH OPTIONS
${options}.SH FILES
.TP
.I $XDG_DATA_HOME/zorbel
the user's workspace (else
.IR ~/.local/share/zorbel );
made with its folders form, db, lib, util and work when it does not exist.
.SH EXIT STATUS
0 when the run ended, 2 for bad usage or a missing start\\-up script, 3 after an input script error.
")
