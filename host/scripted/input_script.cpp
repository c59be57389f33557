// The input-script interpreter of the scripted desktop: each command of the
// script becomes a key press, click, queued answer or transcript line on the
// active form; the designer's commands are design_commands.cpp's.
#include "host/scripted/input_script.h"

#include <algorithm>
#include <cctype>

#include "host/core/text.h"
#include "host/data/table_access.h"
#include "host/scripted/design_commands.h"
#include "host/ui/documents/design_session.h"
#include "host/ui/key_press.h"

namespace host::scripted {

using ui::Form;
using ui::KeyPress;
using ui::ObjectKind;
using ui::UIObject;

namespace {

// Drives the desktop from a script, one command at a time, and writes what the windows show to the
// transcript. step reads a command and hands it to runGuarded, which turns exceptions into error
// lines, and that calls run, which checks the arguments and acts on the active form, the answer
// queue or the aliases. applyLeadingAliases takes the aliases at the head of the script, since
// they are refused once another command has run, and finish makes sure that no command is left
// over. Mistakes in the script become error lines, while a failed read or export of data is
// reported through the runtime.
struct NamedKey {
    const char* name;
    int vk;
};
// Names are matched exactly, case included, and before the F keys and single characters: "Tab" is
// the key, while "tab" is refused as unknown.
const NamedKey kNamedKeys[] = {
    {"Tab", ui::VK_TAB},       {"Enter", ui::VK_RETURN},    {"Escape", ui::VK_ESCAPE}, {"Up", ui::VK_UP},
    {"Down", ui::VK_DOWN},     {"Left", ui::VK_LEFT},       {"Right", ui::VK_RIGHT},   {"PageUp", ui::VK_PRIOR},
    {"PageDown", ui::VK_NEXT}, {"Home", ui::VK_HOME},       {"End", ui::VK_END},       {"Insert", ui::VK_INSERT},
    {"Delete", ui::VK_DELETE}, {"Backspace", ui::VK_BACK},  {"Space", ui::VK_SPACE},   {"Menu", ui::VK_APPS},
};

std::string valueText(const Value& v) { return plainText(v); }

}  // namespace

// Strips modifier prefixes from the front, in any order, until none is left, then reads the rest
// as a named key, an F key or one character. "Ctrl+Shift+F5" holds ctrl and shift and leaves F5,
// which becomes VK_F1 + 4.
std::optional<KeyPress> parseKey(const std::string& specIn) {
    ui::Modifiers held;
    std::string spec = specIn;
    for (;;) {
        // The length test keeps a prefix with nothing after it whole: "Ctrl++" is ctrl with the
        // plus character, while a bare "Ctrl+" stays five characters long and is refused.
        if (spec.rfind("Ctrl+", 0) == 0 && spec.size() > 5) {
            held.ctrl = true;
            spec = spec.substr(5);
        } else if (spec.rfind("Alt+", 0) == 0 && spec.size() > 4) {
            held.alt = true;
            spec = spec.substr(4);
        } else if (spec.rfind("Shift+", 0) == 0 && spec.size() > 6) {
            held.shift = true;
            spec = spec.substr(6);
        } else {
            break;
        }
    }
    for (auto& nk : kNamedKeys)
        if (spec == nk.name) return ui::keyPressOf(nk.vk, "", held);
    if (spec.size() >= 2 && spec[0] == 'F' && std::isdigit(static_cast<unsigned char>(spec[1]))) {
        int n = std::atoi(spec.c_str() + 1);
        // Building the name again from n refuses what atoi passes over, such as "F5x" or "F05";
        // F13 fails the range test.
        if (n < 1 || n > 12 || spec != "F" + std::to_string(n)) return std::nullopt;
        return ui::keyPressOf(ui::VK_F1 + n - 1, "", held);
    }
    // One character: the key that types it (Shift types its upper case).
    if (Size(spec) != 1) return std::nullopt;
    return ui::keyPressOf(ui::vkOfCharacter(spec), held.shift ? Upper(spec) : spec, held);
}

// Line breaks and tabs become the Return and Tab keys, so they act on the form as those keys do;
// any other character travels as text with key code 0. Positions in the text count from 1.
std::vector<KeyPress> keysForText(const std::string& text) {
    std::vector<KeyPress> keys;
    long n = Size(text);
    for (long i = 1; i <= n; ++i) {
        std::string ch = SubStr(text, i, 1);
        std::optional<KeyPress> k;
        if (ch == "\n" || ch == "\r") k = ui::keyPressOf(ui::VK_RETURN, "", {});
        else if (ch == "\t") k = ui::keyPressOf(ui::VK_TAB, "", {});
        else k = ui::keyPressOf(0, ch, {});
        if (k) keys.push_back(*k);
    }
    return keys;
}

InputScript::InputScript(ui::Runtime& rt, std::istream& script, Transcript& out, AnswerQueue& queue)
    : rt_(rt), reader_(script), out_(out), queue_(queue) {}

void InputScript::print(const std::string& line) { out_.print(line); }
void InputScript::error(const std::string& what, int line) { out_.error(what, line); }

// Looks at the next command before taking it, so the first one that is no alias, the end of the
// script or a read fault stays for step to meet. An alias that puts the run into failure ends the
// loop too.
void InputScript::applyLeadingAliases() {
    for (;;) {
        auto c = reader_.peek();
        if (!c || !*c || (*c)->tokens.empty() || (*c)->tokens[0].text != "alias") return;
        reader_.next().discard();  // the command just looked at
        runGuarded(**c);
        if (out_.failed()) return;
    }
}

// A run that has already failed gets no second message. Otherwise one more read has to find the
// end of the script.
void InputScript::finish() {
    if (out_.failed()) return;
    auto c = reader_.next();
    if (!c)
        out_.fault(c.reason());
    else if (*c)
        error("the start-up script has ended; no window takes \"" + (*c)->tokens[0].text + "\"", (*c)->line);
}


// True means that a command was taken, even if it ended in an error line; false means the end of
// the script or a read fault, and only the fault is written to the transcript.
bool InputScript::step() {
    auto c = reader_.next();
    if (!c) {
        out_.fault(c.reason());
        return false;
    }
    if (!*c) return false;
    runGuarded(**c);
    return true;
}

void InputScript::runGuarded(const Command& c) {
    // The desktop's own faults end the run with an error line, like a
    // command it can't carry out; a handler's are the handler's (reported
    // where it is called).
    try {
        run(c);
    } catch (const std::exception& e) {
        error(e.what(), c.line);
    } catch (...) {
        error("unexpected failure", c.line);
    }
}

// Splits "price[12]" into the object price and row 12. Row 0 in the result means that no row was
// given, which is why "[0]" is refused as malformed.
Result<std::pair<UIObject*, long>> InputScript::resolveTarget(Form& f, const std::string& spec) {
    long row = 0;
    std::string name = spec;
    size_t open = spec.find('[');
    if (open != std::string::npos) {
        if (spec.back() != ']') return fail("malformed row in " + spec);
        std::string num = spec.substr(open + 1, spec.size() - open - 2);
        // The order of the tests matters: stol sees only digits, at most nine of them, so it
        // neither throws nor overflows even a 32-bit long.
        if (num.empty() || num.size() > 9 || num.find_first_not_of("0123456789") != std::string::npos ||
            std::stol(num) < 1)
            return fail("malformed row in " + spec);
        row = std::stol(num);
        name = spec.substr(0, open);
    }
    UIObject* o = f.object(name);
    if (!o) return fail("the window " + quote(f.title) + " has no object " + name);
    if (row > 0) {
        UIObject* frame = f.frameOf(*o);
        if (!frame) return fail(name + " has no rows");
        if (!f.rowShown(*frame, row)) return fail("row " + std::to_string(row) + " of " + name + " is not shown");
    }
    return std::pair<UIObject*, long>(o, row);
}

void InputScript::showReport(ui::ReportDocument& doc, const std::string& spec) {
    print("value " + spec + " " + quote(doc.counter()));
    for (const report::PageItem* item : doc.page().textsInReadingOrder()) print("item " + quote(item->text));
}

// No report in the window or no PDF writer is an error of the script; an export that was tried and
// failed is a reported failure and a False in the transcript.
void InputScript::exportReport(Form& f, const std::string& file, int line) {
    ui::ReportDocument* doc = ui::reportOf(f);
    if (!doc || doc->mode() != ui::FormMode::Run) return error("the window " + quote(f.title) + " shows no report's pages", line);
    if (!export_) return error("exporting needs the Qt PDF writer, which this build lacks", line);
    Result<> done = export_(*doc, file);
    if (!done) rt_.reportFailure("export report " + doc->hostName() + " to " + file + ": " + done.reason());
    print("export " + quote(file) + " -> " + (done ? "True" : "False"));
}

void InputScript::show(Form& f, const std::string& spec, int line) {
    // "Preview" is answered before objects are looked up, so a report's pages need no object of
    // that name.
    if (ui::ReportDocument* doc = ui::reportOf(f); doc && doc->mode() == ui::FormMode::Run && textEquals(spec, "Preview", true))
        return showReport(*doc, spec);
    auto target = resolveTarget(f, spec);
    if (!target) return error(target.reason(), line);
    auto [o, row] = *target;
    if (o->kind() == ObjectKind::TableFrame) {
        ui::Binding* b = f.binding(*o);
        long shown = f.rowsShown(*o);
        long pos = 0;
        std::vector<data::Record> rows;
        if (b && b->rowCount() > 0) {
            // The position among the shown rows, not in the table: current row 12 with top row 10
            // gives 3. It stays 0 without a binding or without rows.
            pos = b->currentRow() - o->topRow + 1;
            auto read = b->rows(o->topRow, shown);
            // A failed read leaves rows empty, so the value line still appears, with no items
            // after it.
            if (!read) rt_.reportFailure("read " + b->hostName() + ": " + read.reason());
            else rows = std::move(read).value();
        }
        print("value " + spec + " " + quote(std::to_string(pos)));
        // The record's fields, left to right as the row shows them.
        std::vector<std::pair<int, int>> placed;  // x, field index
        if (b) {
            o->forEach([&](UIObject& c) {
                if (c.isFieldLike() && c.isBound())
                    if (auto idx = b->structure().fieldIndex(c.boundField)) placed.emplace_back(c.pageRect().x, *idx);
            });
        }
        // Only x is compared; a stable sort keeps fields with the same x in the order in which
        // forEach met them.
        std::stable_sort(placed.begin(), placed.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::vector<int> cols;
        for (auto& p : placed) cols.push_back(p.second);
        for (auto& r : rows) {
            std::string l = "item";
            for (int idx : cols) l += " " + quote(valueText(r[idx]));
            print(l);
        }
        return;
    }
    if (row > 0) {
        ui::Binding* b = f.binding(*o);
        UIObject* frame = f.frameOf(*o);
        // Turns the row on screen into a row of the binding: top row 10 and row 3 read row 12. The
        // frame exists here because resolveTarget refuses a row for an object outside a frame.
        auto rows = b->rows(frame->topRow + row - 1, 1);
        if (!rows) rt_.reportFailure("read " + b->hostName() + ": " + rows.reason());
        auto idx = b->structure().fieldIndex(o->boundField);
        // A failed read, a row past the last record and a field the table does not have all show
        // as an empty text, so the value line is printed in each case.
        print("value " + spec + " " + quote(!rows || rows->empty() || !idx ? "" : valueText((*rows)[0][*idx])));
        return;
    }
    std::string text;
    switch (o->kind()) {
        case ObjectKind::Field:
        case ObjectKind::DropDown: text = f.displayText(*o); break;
        case ObjectKind::CheckBox: text = valueText(f.value(*o)); break;
        case ObjectKind::Text:
            text = o->statusLine ? f.statusText() : o->text;
            // A text set line by line shows its lines one under the other.
            for (size_t i = 0; i < o->lines.size(); ++i) text += (i ? "\n" : "") + o->lines[i].text;
            break;
        case ObjectKind::Button: text = o->text; break;
        case ObjectKind::List: text = f.listValue(*o); break;
        default: text = valueText(f.value(*o)); break;
    }
    print("value " + spec + " " + quote(text));
    if (o->kind() == ObjectKind::DropDown || o->kind() == ObjectKind::List) {
        // A drop-down with a list of its own shows that list's items; without one, the items come
        // from the object itself.
        UIObject* holder = o->kind() == ObjectKind::DropDown && o->list() ? o->list() : o;
        for (auto& item : holder->items) print("item " + quote(item));
    }
}

// A table that is not found or can't be opened is a normal outcome, printed as False. One that
// opens but can't be read is an error, placed by currentLine_ because dump is not given the line.
void InputScript::dump(const std::string& name) {
    auto file = rt_.resolve(name, data::kTableExt);
    std::unique_ptr<data::TableAccess> c;
    if (file) {
        if (auto opened = data::openTable(*file)) c = std::move(opened).value();
    }
    if (!c) {
        print("table " + quote(name) + " -> False");
        return;
    }
    print("table " + quote(name));
    long n = c->nRecords();
    auto records = c->records(1, n);
    if (!records) return error("the table " + quote(name) + " can't be read: " + records.reason(), currentLine_);
    for (auto& r : *records) {
        std::string l = "record";
        for (auto& v : r) l += " " + quote(valueText(v));
        print(l);
    }
}

// The order of the branches is part of the rules: aliases come first, then the queue commands and
// dump, which need no window, then what acts on the active form. Each branch returns, so whatever
// reaches the end is unknown. The command must hold at least one token.
void InputScript::run(const Command& c) {
    currentLine_ = c.line;
    const std::string& cmd = c.tokens[0].text;
    auto argc = c.tokens.size() - 1;
    auto arg = [&](size_t i) -> const Token& { return c.tokens[i]; };
    // `quoted` holds one entry per argument, true where it must be quoted. It may not be longer
    // than n, because only n arguments are known to exist once the count has been checked.
    auto needs = [&](size_t n, std::initializer_list<bool> quoted) -> bool {
        if (argc != n) {
            error(cmd + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s"), c.line);
            return false;
        }
        size_t i = 1;
        for (bool q : quoted) {
            if (arg(i).quoted != q) {
                error(std::string("argument ") + std::to_string(i) + " of " + cmd +
                          (q ? " must be a quoted text" : " must not be quoted"),
                      c.line);
                return false;
            }
            ++i;
        }
        return true;
    };
    if (c.tokens[0].quoted) return error("a command starts with a word", c.line);

    if (cmd == "alias") {
        if (started_) return error("alias comes before every other command", c.line);
        // The name may be quoted, so that a name with blanks can be written.
        if (!needs(2, {argc >= 1 && arg(1).quoted, true})) return;
        if (auto named = host::data::Aliases::checkName(arg(1).text); !named) return error(named.reason(), c.line);
        // An empty path takes the alias away instead of defining it.
        if (arg(2).text.empty())
            rt_.aliases().remove(arg(1).text);
        else
            rt_.aliases().addAlias(arg(1).text, "Standard", arg(2).text);
        return;
    }
    // Set before the command is checked, so even one that fails or is unknown ends the time for
    // aliases.
    started_ = true;
    if (cmd == "answer") {
        if (!needs(1, {false})) return;
        if (arg(1).text != "ja" && arg(1).text != "nein" && arg(1).text != "abbrechen")
            return error("answer ja, answer nein or answer abbrechen", c.line);
        // Nothing happens on the screen yet: the answer waits in the queue, so it has to stand
        // before the command that brings up the question.
        queue_.push_back({QueuedAnswer::Kind::Answer, arg(1).text, c.line});
        return;
    }
    if (cmd == "choose") {
        if (argc != 1) return error("choose takes one argument", c.line);
        if (!arg(1).quoted && arg(1).text != "none") return error("choose TEXT or choose none", c.line);
        // Left empty for the unquoted word none; a quoted "none" is a text to choose like any
        // other.
        std::optional<std::string> t;
        if (arg(1).quoted) t = arg(1).text;
        queue_.push_back({QueuedAnswer::Kind::Choice, t, c.line});
        return;
    }
    if (cmd == "cancel") {
        if (argc != 0) return error("cancel takes no argument", c.line);
        queue_.push_back({QueuedAnswer::Kind::Cancel, std::nullopt, c.line});
        return;
    }
    if (cmd == "dump") {
        if (!needs(1, {true})) return;
        dump(arg(1).text);
        return;
    }

    Form* f = rt_.activeForm();
    if (!f) return error("no window is open", c.line);

    if (cmd == "key") {
        if (!needs(1, {false})) return;
        auto k = parseKey(arg(1).text);
        if (!k) return error("unknown key " + arg(1).text, c.line);
        f->keyPress(*k);
        return;
    }
    if (cmd == "type") {
        if (!needs(1, {true})) return;
        for (auto& k : keysForText(arg(1).text)) {
            // Looked up again for each key, since a key can close the window or open another, and
            // the form found above may no longer be the active one. Typing stops when no window is
            // left or the run has failed.
            Form* now = rt_.activeForm();
            if (!now || out_.failed()) return;
            now->keyPress(k);
        }
        return;
    }
    // Has to come before the mouse commands, which know the same word: a design window takes a
    // spot or an object here, any other window goes on to the branch below.
    if (cmd == "rightclick" && ui::designOf(*f)) {
        auto ran = runDesignCommand(*f, c, [this](const std::string& line) { print(line); });
        if (!ran) error(ran.reason(), c.line);
        return;
    }
    if (cmd == "click" || cmd == "dblclick" || cmd == "rightclick") {
        if (!needs(1, {false})) return;
        auto target = resolveTarget(*f, arg(1).text);
        if (!target) return error(target.reason(), c.line);
        auto [o, row] = *target;
        // A click that cannot be done (a row that cannot be left, say) is the
        // user's to see in the form, not an error of the input script.
        if (cmd == "click")
            f->click(*o, row).discard();
        else if (cmd == "dblclick")
            f->doubleClick(*o, row).discard();
        else
            f->rightClick(*o, row).discard();
        return;
    }
    if (cmd == "pick") {
        if (!needs(2, {false, true})) return;
        UIObject* o = f->object(arg(1).text);
        if (!o) return error("the window " + quote(f->title) + " has no object " + arg(1).text, c.line);
        // Unlike a click, a pick that fails is an error of the script.
        if (auto picked = f->pick(*o, arg(2).text); !picked) return error(picked.reason(), c.line);
        return;
    }
    if (cmd == "show") {
        if (!needs(1, {false})) return;
        show(*f, arg(1).text, c.line);
        return;
    }
    if (cmd == "activate") {
        if (!needs(1, {true})) return;
        if (rt_.isModal(*f)) return error("a dialog waits; no other window can be activated", c.line);
        auto& ws = rt_.windows();
        // Searched from the back, so of several windows with the same title the last in the list
        // is taken. The loop is left right after activate, so the iterator is not used again.
        for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
            if ((*it)->title == arg(1).text) {
                rt_.activate(**it);
                return;
            }
        }
        return error("no window is titled " + quote(arg(1).text), c.line);
    }
    if (cmd == "close") {
        if (argc != 0) return error("close takes no argument", c.line);
        f->requestClose();
        return;
    }
    if (cmd == "export") {
        if (!needs(1, {true})) return;
        exportReport(*f, arg(1).text, c.line);
        return;
    }
    if (isDesignCommand(cmd)) {
        auto ran = runDesignCommand(*f, c, [this](const std::string& line) { print(line); });
        if (!ran) error(ran.reason(), c.line);
        return;
    }
    if (cmd == "snapshot") {
        if (!needs(1, {true})) return;
        if (!snapshot_) return error("snapshots need the Qt painter, which this build lacks", c.line);
        if (auto shot = snapshot_(*f, arg(1).text); !shot) return error("snapshot failed: " + shot.reason(), c.line);
        return;
    }
    error("unknown command " + cmd, c.line);
}

}  // namespace host::scripted
