// A form's input from a desktop, handed to its input router, and the
// window's close as a window manager asks for it.
#include "host/ui/form.h"

#include "host/ui/runtime.h"
#include "host/ui/tab_order.h"

namespace host::ui {

Result<> Form::moveTo(UIObject& o) { return input_.moveTo(o); }
Result<> Form::commitEdit() { return input_.commitEdit(); }
std::vector<UIObject*> Form::tabOrder() { return tabOrderOf(*this); }

void Form::keyPress(const KeyPress& k) {
    input_.keyPress(k);
    // A server table whose rows could not be read (the server gone while
    // the view scrolls) says so once, as the key moves it; its window keeps
    // the rows it showed.
    for (auto& [name, b] : bindings_) {
        if (!b->readsOverConnection()) continue;
        for (UIObject* frame : framesOn(*b)) (void)b->rows(frame->topRow, rowsShown(*frame));
        if (auto why = b->takeReadFailure(); why && runtime_) runtime_->reportFailure("read " + b->hostName() + ": " + *why);
    }
}
Result<> Form::click(UIObject& o, long row) { return input_.click(o, row); }
Result<> Form::doubleClick(UIObject& o, long row) { return input_.doubleClick(o, row); }
Result<> Form::rightClick(UIObject& o, long row) { return input_.rightClick(o, row); }
Result<> Form::pick(UIObject& o, const std::string& itemText) { return input_.pick(o, itemText); }
void Form::scroll(UIObject& frame, long rows) { input_.scroll(frame, rows); }
void Form::selectAllText(UIObject& field) { input_.selectAllText(field); }

void Form::requestClose() {
    // A typed text that does not convert keeps the window open, with its
    // message; a second close drops that text.
    if (mode == FormMode::Run && !input_.commitForClose()) return;
    if (!runtime_) return;
    if (!runtime_->requestCloseDesign(*this)) return;  // a changed design kept open
    runtime_->closeForm(*this);
}

}  // namespace host::ui
