// A host document shown in a form's window (a report's preview or design):
// the window is a form the host builds; the document owns what the form
// shows and takes the window's keys before the form's default handling.
#pragma once

#include "host/ui/event.h"

namespace host::ui {

class Document {
public:
    virtual ~Document() = default;
    // A key pressed in the document's window; true when the document used it.
    virtual bool keyPress(const KeyPress&) { return false; }
};

}  // namespace host::ui
