// The input-script commands that edit the active design window:
//   select OBJ...            move OBJ DX DY           resize OBJ DW DH (twips)
//   set OBJ PROPERTY VALUE   add KIND NAME IN X Y W H delete OBJ
//   align left|right|top|bottom OBJ...                undo   redo   save
// Each prints one transcript line: "design" and the command as given, then
// "-> True" or "-> False"; save prints "save NAME -> True|False".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/scripted/script_reader.h"

namespace host::ui {
class Form;
}

namespace host::scripted {

bool isDesignCommand(const std::string& cmd);

// Runs one; fails with the reason when it can't be run at all (the window
// is not a design, the arguments are wrong), which the caller reports as an
// error line. An edit the design refuses prints "-> False" and is no error.
Result<> runDesignCommand(ui::Form& f, const Command& c, const std::function<void(const std::string&)>& print);

}  // namespace host::scripted
