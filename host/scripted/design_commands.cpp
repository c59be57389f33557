// Input-script commands of the designer (see design_commands.h).
#include "host/scripted/design_commands.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "host/ui/documents/design_session.h"
#include "host/ui/form.h"
#include "host/ui/runtime.h"

namespace host::scripted {

namespace {

// Carries out one scripted edit on a design window and writes its outcome to the transcript.
// runDesignCommand reads the tokens, with number for the figures, and calls the window's design
// session. The plain edits go to the session's apply as a function that works on the design model
// and leave their result for a shared last line, while rightclick, addfield, dragedge and save
// finish by themselves. asGiven writes the command back for the transcript.
std::optional<int> number(const Token& t) {
    int v = 0;
    const char* end = t.text.data() + t.text.size();
    auto [p, ec] = std::from_chars(t.text.data(), end, v);
    // The whole unquoted token must be one integer: "-20" gives -20, while "12x" stops at the x
    // and "99999999999" is out of int's range, so both give nothing. A quoted "12" counts as text
    // and is refused too.
    if (t.quoted || ec != std::errc() || p != end) return std::nullopt;
    return v;
}

// Quotes go back around the tokens that came quoted, so the transcript still tells a word from a
// text; one blank joins the tokens, whatever the spacing in the script.
std::string asGiven(const Command& c) {
    std::string s;
    for (const Token& t : c.tokens) s += (s.empty() ? "" : " ") + (t.quoted ? quote(t.text) : t.text);
    return s;
}

}  // namespace

// rightclick is not listed because ordinary forms know it too; the script interpreter sends it
// here itself when the active form is a design. Case counts in the match.
bool isDesignCommand(const std::string& cmd) {
    for (const char* w : {"select", "move", "resize", "set", "add", "delete", "align", "undo", "redo", "save",
                          "addfield", "dragedge"})
        if (cmd == w) return true;
    return false;
}

Result<> runDesignCommand(ui::Form& f, const Command& c, const std::function<void(const std::string&)>& print) {
    const std::string& cmd = c.tokens[0].text;
    ui::DesignSession* session = ui::designOf(f);
    if (!session) return fail(cmd + " works in a design window, and " + quote(f.title) + " is not one");
    ui::DesignSession& d = *session;
    // argc leaves out the command word, so arg(1) is the first argument and arg(argc) the last.
    // arg checks nothing, so each branch has to test argc before it reads one.
    const std::size_t argc = c.tokens.size() - 1;
    auto arg = [&](std::size_t i) -> const Token& { return c.tokens[i]; };
    auto names = [&](std::size_t from) {
        std::vector<std::string> out;
        for (std::size_t i = from; i <= argc; ++i) out.push_back(arg(i).text);
        return out;
    };
    auto usage = [&](const char* form) { return fail(std::string("usage: ") + form); };
    Result<> r = fail("");
    // Where a spot is written "IN X Y", or an object alone (its middle).
    auto spot = [&](std::size_t from) -> Result<ui::DesignSpot> {
        // `from` is the argument where the spot begins: "Page 100 200" makes argc 3 for rightclick
        // (from 1) and 4 for addfield (from 2).
        if (argc == from + 2) {
            auto x = number(arg(from + 1)), y = number(arg(from + 2));
            if (!x || !y) return fail("a spot is IN X Y, in twips from IN's top-left");
            ui::DesignSpot at{arg(from).text, *x, *y};
            if (!d.placeArea(at.in)) return fail("the design has no place " + at.in);
            return at;
        }
        if (argc != from) return fail("a spot is IN X Y, or an object");
        ui::UIObject* o = f.object(arg(from).text);
        if (!o || !d.designs(*o)) return fail("the design has no object " + arg(from).text);
        host::Rect pr = o->pageRect();
        // The object's middle in page coordinates: x 100 and width 50 give 125.
        return d.spotAt(pr.x + pr.w / 2, pr.y + pr.h / 2);
    };
    auto outcome = [&](const std::string& command, const Result<>& done) {
        print("design " + command + " -> " + (done ? "True" : "False"));
        if (!done && f.runtime()) f.runtime()->reportFailure("design " + command + ": " + done.reason());
    };
    if (cmd == "rightclick") {
        auto at = spot(1);
        // Only the form with an object selects, and an object already in the selection is not
        // clicked, so a selection of several stays as it is.
        if (!at) return fail(at.reason() + " (rightclick OBJ or rightclick IN X Y)");
        // An object clicked with the right button joins the selection first, as on the screen.
        if (argc == 1 && !d.tabOrderMode)
            if (ui::UIObject* o = f.object(arg(1).text); o && !std::count(d.model().selection().begin(),
                                                                        d.model().selection().end(), o->name()))
                d.click(*o, false);
        auto done = d.openMenu(*at);
        // A menu choice that amounts to a command gets a transcript line with that command's text.
        // One without a command prints no line here; its failure is reported under the name of the
        // choice.
        if (done && !done->command.empty()) outcome(done->command, done->done);
        else if (done && !done->done && f.runtime())
            f.runtime()->reportFailure("design " + done->chosen + ": " + done->done.reason());
        return {};
    }
    if (cmd == "addfield") {
        const std::string& what = argc >= 1 ? arg(1).text : std::string();
        // The last dot splits the name, so the table part may hold dots itself: "a.b.C" is field C
        // of table a.b.
        const auto dot = what.rfind('.');
        if (argc != 4 || dot == std::string::npos) return usage("addfield TABLE.FIELD IN X Y");
        auto at = spot(2);
        if (!at) return fail(at.reason());
        std::string command;
        auto done = d.addField(what.substr(0, dot), what.substr(dot + 1), *at, &command);
        outcome(asGiven(c), done);
        return {};
    }
    if (cmd == "dragedge") {
        auto dy = argc == 2 ? number(arg(2)) : std::nullopt;
        if (!dy) return usage("dragedge BAND DY");
        r = d.dragBandEdge(arg(1).text, *dy);
        outcome(asGiven(c), r);
        return {};
    }
    if (cmd == "save") {
        if (argc != 0) return usage("save");
        r = d.save();
        print("save " + quote(f.hostName) + " -> " + (r ? "True" : "False"));
        return {};
    }
    if (cmd == "select") {
        if (argc < 1) return usage("select OBJ...");
        r = d.apply([&](design::FormDesign& m) { return m.select(names(1)); });
    } else if (cmd == "move" || cmd == "resize") {
        auto dx = argc == 3 ? number(arg(2)) : std::nullopt, dy = argc == 3 ? number(arg(3)) : std::nullopt;
        if (!dx || !dy) return usage(cmd == "move" ? "move OBJ DX DY" : "resize OBJ DW DH");
        r = d.apply([&](design::FormDesign& m) {
            return cmd == "move" ? m.move(arg(1).text, *dx, *dy) : m.resize(arg(1).text, *dx, *dy);
        });
    } else if (cmd == "set") {
        if (argc != 3) return usage("set OBJ PROPERTY VALUE");
        // Renaming asks the session first, as deleting does below. The word "kept" is not shown by
        // this function; the failed result only makes the last line say False.
        if (arg(2).text == "name" && !d.mayRenameOrDelete(arg(1).text)) r = fail("kept");
        // "#form" or "#report" names the file itself (its title, page, bands, groups).
        else if (arg(1).text == "#form" || arg(1).text == "#report")
            r = d.apply([&](design::FormDesign& m) { return m.setFile(arg(2).text, arg(3).text); });
        else r = d.apply([&](design::FormDesign& m) { return m.set(arg(1).text, arg(2).text, arg(3).text); });
    } else if (cmd == "add") {
        std::optional<int> v[4];
        // arg(4) to arg(7) exist only with all seven arguments, so the loop is skipped otherwise.
        // One bad number leaves its slot empty and leads to the usage line.
        for (int i = 0; i < 4 && argc == 7; ++i) v[i] = number(arg(4 + i));
        if (argc != 7 || !v[0] || !v[1] || !v[2] || !v[3]) return usage("add KIND NAME IN X Y W H");
        r = d.apply([&](design::FormDesign& m) {
            return m.add(arg(1).text, arg(2).text, arg(3).text, *v[0], *v[1], *v[2], *v[3]);
        });
    } else if (cmd == "delete") {
        if (argc != 1) return usage("delete OBJ");
        if (!d.mayRenameOrDelete(arg(1).text)) r = fail("kept");
        else r = d.apply([&](design::FormDesign& m) { return m.remove(arg(1).text); });
    } else if (cmd == "align") {
        static const std::pair<const char*, design::Edge> edges[] = {{"left", design::Edge::Left},
                                                                    {"right", design::Edge::Right},
                                                                    {"top", design::Edge::Top},
                                                                    {"bottom", design::Edge::Bottom}};
        std::optional<design::Edge> edge;
        for (const auto& [w, e] : edges)
            if (argc >= 1 && arg(1).text == w) edge = e;
        if (!edge) return usage("align left|right|top|bottom OBJ...");
        r = d.apply([&](design::FormDesign& m) { return m.align(*edge, names(2)); });
    } else if (cmd == "undo" || cmd == "redo") {
        if (argc != 0) return usage(cmd == "undo" ? "undo" : "redo");
        r = d.apply([&](design::FormDesign& m) { return cmd == "undo" ? m.undo() : m.redo(); });
    }
    // Success is returned even after False, because the caller turns a returned failure into an
    // error line.
    print("design " + asGiven(c) + " -> " + (r ? "True" : "False"));
    return {};
}

}  // namespace host::scripted
