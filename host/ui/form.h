// A form: its window, its page with the object tree, its data model, the
// document it shows (if any), and its life (open, waited for, the return
// value). Input from a desktop arrives here as key presses and clicks; the
// form's InputRouter keeps the focus and the typing and routes the input to
// the objects' handlers, then to the host's default handling; its RowControl
// leaves, posts and moves the rows of its tables. The runtime orchestrates
// its life (form_life.cpp).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"
#include "host/core/value.h"
#include "host/data/filesystem.h"
#include "host/data/tcursor.h"
#include "host/ui/binding.h"
#include "host/ui/documents/document.h"
#include "host/ui/event.h"
#include "host/ui/field_editor.h"
#include "host/ui/input_router.h"
#include "host/ui/object.h"
#include "host/ui/row_control.h"

namespace host::ui {

class Runtime;
class CodeUnit;
class CodeRegistry;

enum class FormMode { Run, Design };

enum class DataAction { DataBegin, DataEnd, DataBeginEdit, DataEndEdit, DataNextRecord, DataPriorRecord, EditInsertLine, EditDeleteLine };
std::optional<DataAction> dataActionFromName(const std::string& name);

struct WindowStyle {
    bool dialog = false;        // a dialog box: fixed size, dialog frame
    bool titleBar = true;
    bool controlMenu = true;
    bool sizingBorder = true;
    bool minimizeBox = true;
    bool maximizeBox = true;
};

// One table the form names in its data model, with the fields it binds.
struct DataModelTable {
    std::string table;  // host name as the form file gives it
    std::string type = "standard";
    std::vector<std::pair<std::string, std::string>> fields;  // name, type code
};

class Form {
public:
    Form();
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // ---- what the form file gives
    std::string title;
    WindowStyle window;
    std::vector<DataModelTable> dataModel;
    std::string codeUnit;  // the compiled code unit that holds its handlers, "" for none
    std::vector<std::string> tabOrderNames;  // the file's `tabOrder`; empty: by the objects' places
    // The document the window shows (a table view, a report's preview, a
    // design), owned by its form and holding that document's own state; null
    // for a form file run as it is.
    std::unique_ptr<Document> document;
    long openedAs = 0;        // its place in the order in which windows opened

    UIObject& root() { return *root_; }  // the form object itself, holding the page
    UIObject* page();
    const std::string& name() const { return root_->name(); }

    // ---- identity while open
    std::string hostName;  // as passed to Open/Load
    std::filesystem::path file;
    FormMode mode = FormMode::Run;
    Runtime* runtime() const { return runtime_; }

    bool isOpen() const { return open_; }
    bool hasReturned() const { return returned_; }
    const Value& returnValue() const { return returnValue_; }

    // ---- objects
    // By name or dotted path; a containing level may be left out
    // ("FSelect.Name" and "FSelect.FSRecord.Name" name the same field).
    UIObject* object(const std::string& path);
    // The binding an object shows: a table frame's, a bound field's; null otherwise.
    Binding* binding(const UIObject& o);
    Binding* bindingForTable(const std::string& table);
    // The table frame that repeats this object in its rows, if any.
    UIObject* frameOf(const UIObject& o);
    // Rows that fit into a table frame; 1 for a standalone bound field.
    long rowsShown(const UIObject& frameOrField);
    // Whether the `row`-th row on screen (1 is the top one) of the table
    // frame that is or holds `frameOrField` shows a record or the new row.
    bool rowShown(const UIObject& frameOrField, long row);
    // The object that has the focus (a field, button or check box).
    UIObject* focus() const { return input_.focus(); }
    // The bindings of the data model's tables, one per table.
    std::vector<Binding*> bindings();
    // The table frames that show this binding's rows.
    std::vector<UIObject*> framesOn(Binding& b);
    // The objects that take the focus with Tab, in order.
    std::vector<UIObject*> tabOrder();

    // ---- operations a program calls (each fails, with its reason, when it
    // can't be done)
    Value value(UIObject& o);
    // The text a field shows: while it is typed into, the text as typed.
    std::string displayText(UIObject& o);
    // A value as a field of this type shows it: in the display formats of
    // this moment, a number with the decimals its field sets.
    std::string valueText(const Value& v, const data::FieldType& type = {}) const;
    // Today's year on the host's clock: a typed one- or two-digit year takes
    // its century from it.
    int thisYear() const;
    // The edit buffer of the field being typed into.
    const FieldEditor& editor() const { return input_.editor(); }
    // Selects the whole text of the focused field, as a user does before
    // typing over it; nothing for another field or one that types no text.
    void selectAllText(UIObject& field);
    // Converts the text typed into the edited field to the field's type and
    // stores it in the record; false, with a message to the user and nothing
    // written, when it does not convert (the user stays in the field).
    Result<> commitEdit();
    // "Record n of m (Edit)" for the table the focused object shows; "" when
    // it shows none.
    std::string statusText();
    // A user's own form in run mode (no compiled code) with tables: a desktop
    // shows the status line below its page. Table views have it on the page;
    // the launcher's forms never show one.
    bool wantsStatusLine() const {
        return mode == FormMode::Run && !document && codeUnit.empty() && !bindings_.empty();
    }
    Result<> setValue(UIObject& o, const Value& v);
    // The text a field's stored value shows, without its typing.
    std::string storedText(UIObject& o);
    // The field's NewValue event (a program's assignment, typing committed).
    void deliverNewValue(UIObject& field, ValueReason r);
    Result<> action(UIObject& o, DataAction a);
    Result<> moveTo(UIObject& o);
    Result<> moveToRecord(UIObject& o, const data::TCursor& tc);
    Result<> moveToRecNo(UIObject& o, long n);
    Result<> locate(UIObject& o, const std::string& field, const Value& v);
    Result<> deleteRecord(UIObject& o);
    long recNo(UIObject& o);
    Result<> setFilter(UIObject& o, const std::vector<Value>& values);
    bool isBlank(UIObject& o);
    Result<> setReadOnly(UIObject& o, bool ro);
    // The list of a drop-down field (o is the field or its list).
    long listCount(UIObject& o);
    Result<> setListCount(UIObject& o, long n);
    long listSelection(UIObject& o);
    Result<> setListSelection(UIObject& o, long n);
    std::string listValue(UIObject& o);
    Result<> setListValue(UIObject& o, const std::string& text);

    // Ends the caller's wait with this value; the form stays open.
    void FormReturn(const Value& v = Value());

    // ---- input from a desktop
    void keyPress(const KeyPress& k);
    // `row` is 1-based among the rows a table frame shows; 0 for the current row.
    Result<> click(UIObject& o, long row = 0);
    Result<> doubleClick(UIObject& o, long row = 0);
    Result<> rightClick(UIObject& o, long row = 0);
    Result<> pick(UIObject& dropDown, const std::string& itemText);
    void scroll(UIObject& frame, long rows);  // wheel: moves the shown rows, not the current row
    // The window's close, as a window manager's close button asks for it.
    void requestClose();

    // The routing of the form's input and the state it keeps while it runs
    // (the button held down, a context menu's anchor).
    InputRouter& input() { return input_; }
    const InputRouter& input() const { return input_; }
    // The leaving, posting and moving of its tables' rows.
    RowControl& rows() { return rows_; }

    // The object tree: replaced as a whole (a design built anew from its
    // file), with nothing of the old tree kept by the input router.
    void setTree(std::unique_ptr<UIObject> root);
    std::unique_ptr<UIObject> takeTree() { return std::move(root_); }

    // Delivers an event to an object's own handler, as the host does (never
    // in design mode). False when the object has no handler for it.
    bool fire(UIObject& o, Event& e);

    // ---- its life (form_life.cpp). The runtime orchestrates: it loads a
    // form, opens, waits for and closes it; the form does each step.
    // The runtime the form belongs to, before it opens.
    void attachTo(Runtime& rt) { runtime_ = &rt; }
    // Binds the data model's tables (each file counted in `inUse`) and, in
    // run mode, attaches the form's code unit from `code`; the form's own
    // file is in use too. A failure leaves nothing bound or in use.
    Result<> prepare(const CodeRegistry& code, data::FilesInUse& inUse);
    // The form is open, as the `order`-th window.
    void markOpen(long order);
    // The open sequence of run mode: the form's, the page's and each
    // object's Open, containers first in form order; each field's start-up
    // value; the focus on the first object in tab order. Stops when a
    // handler closes the form.
    void runOpenSequence();
    // Closes the form: rows still being edited are posted (one that cannot
    // be posted is dropped) and its files are no longer in use.
    void close(data::FilesInUse& inUse);
    // The runtime goes before the form: it counts as closed, nothing posted.
    void abandon() { open_ = false; }
    // A wait for the form: begun, over once FormReturn was called or the
    // form closed, ended with the value returned (blank when it closed).
    void beginWait() { returned_ = false; }
    bool waitOver() const { return returned_ || !open_; }
    Value endWait();

private:
    Value storedValue(UIObject& o);  // the value a field holds, without its typing
    void alignNumbersRight();

    std::unique_ptr<UIObject> root_;
    Runtime* runtime_ = nullptr;
    std::unique_ptr<CodeUnit> unit_;
    std::map<std::string, std::unique_ptr<Binding>> bindings_;  // by folded table name
    RowControl rows_{*this};
    InputRouter input_{*this};
    bool open_ = false;
    bool returned_ = false;
    Value returnValue_;
};

}  // namespace host::ui
