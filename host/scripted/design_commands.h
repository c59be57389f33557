// The input-script commands that edit the active design window:
//   select OBJ...            move OBJ DX DY           resize OBJ DW DH (twips)
//   set OBJ PROPERTY VALUE   add KIND NAME IN X Y W H delete OBJ
//   align left|right|top|bottom OBJ...                undo   redo   save
//   addfield TABLE.FIELD IN X Y   (as a drop from the field list does)
//   dragedge BAND DY              (a report band's lower edge dragged)
//   rightclick OBJ | rightclick IN X Y   (the design's menu, answered by
//                                 the `choose` queued before it)
// IN is "Page", a report band ("bands.detail", "groups.0.footer") or a box;
// X and Y are twips from its top-left. Each prints one transcript line:
// "design" and the command as given, then "-> True" or "-> False" (with a
// notice saying why); save prints "save NAME -> True|False"; a menu's Add
// prints the `add` it amounts to.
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
