// Reading a query's text: lines into cells, cells into check marks,
// summaries, criteria and values (see qbe_syntax.h for the language).
#include "host/query/qbe_syntax.h"

#include <cctype>
#include <string_view>

#include "host/core/text.h"

namespace host::query {

namespace {

// A cell as written: its text with quotes kept, and where it stands.
struct RawCell {
    // The quotes must survive the split, as they tell the constant "not" from the word not in the
    // later steps.
    std::string text;
    int number = 0;  // 1-based
};

// With cell left at 0 the message names the line alone.
std::string where(int line, int cell = 0) {
    std::string w = "line " + std::to_string(line);
    if (cell > 0) w += ", cell " + std::to_string(cell);
    return w + ": ";
}

// Splits a line at "|" outside double quotes ("" inside quotes is one quote).
Result<std::vector<RawCell>> splitLine(const std::string& line, int lineNo) {
    std::vector<RawCell> cells;
    std::string cell;
    bool inQuotes = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            // Both quotes of a pair are copied and skipped together, so the state stays "inside";
            // readQuoted later turns the pair into one quote.
            if (inQuotes && i + 1 < line.size() && line[i + 1] == '"') {
                cell += "\"\"";
                ++i;
                continue;
            }
            inQuotes = !inQuotes;
            cell += c;
        } else if (c == '|' && !inQuotes) {
            // The size is taken before the cell is added, which makes the numbers start at 1. The
            // clear() gives the moved-from string a known state before it is used again.
            cells.push_back({std::move(cell), static_cast<int>(cells.size()) + 1});
            cell.clear();
        } else {
            cell += c;
        }
    }
    // The last cell is added even when empty, so a line has at least one cell and parseQueryText
    // can read cells[0] without a check.
    cells.push_back({std::move(cell), static_cast<int>(cells.size()) + 1});
    // Bars after an open quote no longer split, so the last cell is the one where the quote began.
    if (inQuotes)
        return fail(where(lineNo, static_cast<int>(cells.size())) + "a quote that is not closed");
    return cells;
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }
bool isOperatorChar(char c) { return c == '<' || c == '>' || c == '='; }
// The cast is needed because isalpha is undefined for negative char values.
bool isWordChar(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Splits text at a separator found outside quotes: "," or the word "or".
std::vector<std::string> splitOutsideQuotes(std::string_view s, bool atOr) {
    std::vector<std::string> parts;
    std::string part;
    bool inQuotes = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') inQuotes = !inQuotes;  // "" toggles twice: stays inside
        if (!inQuotes) {
            if (!atOr && c == ',') {
                parts.push_back(std::move(part));
                part.clear();
                continue;
            }
            // The word counts as a separator only with a blank or the text's edge on both sides,
            // so "order" and "for" stay whole. "5 or 7" gives "5 " and " 7"; the blanks left over
            // are skipped by ItemReader.
            if (atOr && (c == 'o' || c == 'O') && i + 1 < s.size() && (s[i + 1] == 'r' || s[i + 1] == 'R') &&
                (i == 0 || isSpace(s[i - 1])) && (i + 2 == s.size() || isSpace(s[i + 2]))) {
                parts.push_back(std::move(part));
                part.clear();
                ++i;
                continue;
            }
        }
        part += c;
    }
    parts.push_back(std::move(part));
    return parts;
}

// The text of a quoted constant beginning at s[0] == '"', with the position
// after its closing quote; nullopt when it is not closed.
std::optional<std::pair<std::string, std::size_t>> readQuoted(std::string_view s) {
    std::string out;
    // Starts after the opening quote, which the caller must have checked. For the six characters
    // "a""b" the result is a"b with position 6; callers compare that position with the length to
    // notice text after the constant.
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] != '"') {
            out += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == '"') {
            out += '"';
            ++i;
        } else {
            return std::pair{out, i + 1};
        }
    }
    return std::nullopt;
}

// These words can't stand as bare constants and must be quoted. Names of summaries such as sum are
// not among them, as they have a meaning only after "calc".
bool isQueryWord(std::string_view w) {
    for (const char* k : {"check", "checkplus", "checkdescending", "calc", "blank", "not", "like", "or", "changeto"})
        if (textEquals(w, k, true)) return true;
    return false;
}

// Reads one item of a cell (the text between "," or "or"): its leading
// words, then its condition or new value.
class ItemReader {
public:
    // Holds a view of the text, not a copy, so the string passed in must live as long as the
    // reader. The peek methods leave the position alone and the take methods move it.
    ItemReader(std::string_view text, std::string at) : s_(text), at_(std::move(at)) {}

    // The next word of letters, if the text goes on with one (not consumed).
    std::string peekWord() const {
        std::size_t i = skip(pos_);
        std::size_t j = i;
        while (j < s_.size() && isWordChar(s_[j])) ++j;
        // Letters that run into another character are no word: "not5" gives an empty result and is
        // later read as a constant. An operator or a quote may follow directly, so "not<5" still
        // begins with the word not.
        if (j < s_.size() && !isSpace(s_[j]) && !isOperatorChar(s_[j]) && s_[j] != '"') return "";
        return std::string(s_.substr(i, j - i));
    }
    // Only the length of w is used, so it must be what peekWord has just returned.
    void takeWord(const std::string& w) { pos_ = skip(pos_) + w.size(); }

    std::string peekOperator() const {
        std::size_t i = skip(pos_);
        // The two-character operators come first; otherwise "<=" would be taken as "<" and leave
        // "=" in the value.
        for (const char* op : {"<=", ">=", "<>", "<", ">", "="})
            if (s_.substr(i, std::string_view(op).size()) == op) return op;
        return "";
    }
    void takeOperator(const std::string& op) { pos_ = skip(pos_) + op.size(); }

    bool atEnd() const { return skip(pos_) == s_.size(); }

    // The rest of the item as one value: a quoted constant, "~name", "_name"
    // or a bare constant.
    Result<Operand> operand(bool elementsAllowed = true) {
        std::size_t i = skip(pos_);
        // Only the outer blanks go. Inner ones belong to the value, so New York is one constant
        // without quotes.
        std::string_view rest = s_.substr(i);
        while (!rest.empty() && isSpace(rest.back())) rest.remove_suffix(1);
        // The value takes all that is left, so the reader is at its end afterwards, also when a
        // check below fails.
        pos_ = s_.size();
        if (rest.empty()) return fail(at_ + "a value is missing");
        Operand o;
        if (rest[0] == '"') {
            auto q = readQuoted(rest);
            if (!q) return fail(at_ + "a quote that is not closed");
            if (q->second != rest.size()) return fail(at_ + "text after a quoted constant");
            o.text = q->first;
            o.quoted = true;
            return o;
        }
        // A quoted constant has returned above, so "~x" or "_x" in quotes is plain text and not a
        // name.
        if (rest[0] == '~' || rest[0] == '_') {
            std::string name(rest.substr(1));
            for (char c : name)
                if (isSpace(c) || c == '"') return fail(at_ + "the name " + std::string(rest) + " holds a blank or quote");
            if (name.empty()) return fail(at_ + "a name is missing after \"" + std::string(1, rest[0]) + "\"");
            o.kind = rest[0] == '~' ? Operand::Kind::Variable : Operand::Kind::Element;
            if (o.kind == Operand::Kind::Element && !elementsAllowed)
                return fail(at_ + "an example element can't stand here");
            // Folding makes _Cust and _cust one element throughout the query. A variable keeps its
            // spelling for messages and is folded when Binder looks it up.
            o.text = o.kind == Operand::Kind::Element ? foldCase(name) : name;
            return o;
        }
        // readCondition takes at most one operator, so a second one ends up here: in ">>5" the
        // first ">" is taken and ">5" is refused.
        if (isOperatorChar(rest[0]))
            return fail(at_ + "the constant " + std::string(rest) + " begins with an operator: quote it");
        // The whole rest is compared, so "> blank" is refused while a longer constant such as
        // blanket is accepted.
        if (isQueryWord(rest)) return fail(at_ + "the word " + std::string(rest) + " is not a value here: quote it");
        if (rest.find('"') != std::string_view::npos)
            return fail(at_ + "a quote inside the constant " + std::string(rest) + ": quote the whole constant");
        o.text = std::string(rest);
        return o;
    }

private:
    std::size_t skip(std::size_t i) const {
        while (i < s_.size() && isSpace(s_[i])) ++i;
        return i;
    }
    std::string_view s_;
    std::size_t pos_ = 0;
    std::string at_;
};

// Reads any number of "not", then "blank", or "like" with a pattern, or an optional operator with
// a value. It uses up the item or fails, so nothing of it is left unread.
Result<Condition> readCondition(ItemReader& r, const std::string& at) {
    Condition c;
    for (;;) {
        std::string w = r.peekWord();
        if (textEquals(w, "not", true)) {
            r.takeWord(w);
            // Toggled rather than set, so "not not 5" means the same as "5".
            c.negated = !c.negated;
            continue;
        }
        if (textEquals(w, "blank", true)) {
            r.takeWord(w);
            if (!r.atEnd()) return fail(at + "\"blank\" takes no value");
            c.op = Op::Blank;
            return c;
        }
        if (textEquals(w, "like", true)) {
            r.takeWord(w);
            c.op = Op::Like;
            // Elements are refused in a pattern; Binder::row relies on this and looks only for
            // constants and variables there.
            auto o = r.operand(false);
            HOST_TRY(o);
            c.operand = std::move(o).value();
            return c;
        }
        break;
    }
    static const std::pair<const char*, Op> ops[] = {{"<=", Op::Le}, {">=", Op::Ge}, {"<>", Op::Ne},
                                                     {"<", Op::Lt},  {">", Op::Gt},  {"=", Op::Eq}};
    std::string op = r.peekOperator();
    // An empty op matches no entry, so a value without an operator leaves c.op at its default.
    for (const auto& [text, kind] : ops)
        if (op == text) {
            r.takeOperator(op);
            c.op = kind;
        }
    auto o = r.operand();
    HOST_TRY(o);
    c.operand = std::move(o).value();
    return c;
}

// A criteria cell of a select, delete or change row.
Result<Cell> readCell(const RawCell& raw, RowKind kind, const std::string& at) {
    Cell cell;
    if (trim(raw.text).empty()) return cell;
    // Splitting at "or" first makes the comma bind more tightly: "> 5, < 9 or 20" becomes the
    // alternatives {> 5, < 9} and {20}.
    const auto alternatives = splitOutsideQuotes(raw.text, true);
    for (std::size_t a = 0; a < alternatives.size(); ++a) {
        Conjunction conj;
        const auto items = splitOutsideQuotes(alternatives[a], false);
        for (std::size_t k = 0; k < items.size(); ++k) {
            ItemReader r(items[k], at);
            // A stray separator is a mistake rather than an empty criterion: "5," splits into "5"
            // and an empty item, which fails here.
            if (r.atEnd()) {
                if (items.size() == 1 && alternatives.size() == 1) break;
                return fail(at + "an empty condition beside \",\" or \"or\"");
            }
            // Leading check marks and summaries.
            for (;;) {
                std::string w = r.peekWord();
                Check check = textEquals(w, "check", true)             ? Check::Check
                              : textEquals(w, "checkplus", true)       ? Check::CheckPlus
                              : textEquals(w, "checkdescending", true) ? Check::CheckDescending
                                                                       : Check::None;
                if (check != Check::None) {
                    if (kind != RowKind::Select) return fail(at + "only a row that selects has check marks");
                    // The mark is kept on the cell, not the item, so "check, check" is caught as
                    // well as "check check".
                    if (cell.check != Check::None) return fail(at + "two check marks in one cell");
                    cell.check = check;
                    r.takeWord(w);
                    continue;
                }
                if (textEquals(w, "calc", true)) {
                    if (kind != RowKind::Select) return fail(at + "only a row that selects has summaries");
                    if (cell.calc != Calc::None) return fail(at + "two summaries in one cell");
                    r.takeWord(w);
                    std::string fn = r.peekWord();
                    static const std::pair<const char*, Calc> fns[] = {{"sum", Calc::Sum},
                                                                       {"count", Calc::Count},
                                                                       {"average", Calc::Average},
                                                                       {"min", Calc::Min},
                                                                       {"max", Calc::Max}};
                    for (const auto& [name, c] : fns)
                        if (textEquals(fn, name, true)) cell.calc = c;
                    // calc was None before the lookup, so None here means that the word was
                    // unknown or absent; an absent word comes back empty and matches no name.
                    if (cell.calc == Calc::None)
                        return fail(at + "\"calc\" needs sum, count, average, min or max");
                    r.takeWord(fn);
                    continue;
                }
                break;
            }
            if (cell.check != Check::None && cell.calc != Calc::None)
                return fail(at + "a cell either checks its field or sums it up, not both");
            // An item may consist of marks alone: in "check, > 5" the first item ends here and the
            // second supplies the condition.
            if (r.atEnd()) continue;
            if (textEquals(r.peekWord(), "changeto", true)) {
                if (kind != RowKind::Change) return fail(at + "\"changeto\" belongs in a change row");
                // A new value must be the last item, as in "> 5, changeto 7", where the condition
                // picks the records and 7 is what they get. The next check refuses "5 or changeto
                // 7", which passes this one.
                if (k + 1 != items.size() || a + 1 != alternatives.size())
                    return fail(at + "\"changeto\" comes last in its cell");
                if (alternatives.size() > 1) return fail(at + "a new value can't follow alternatives");
                r.takeWord(r.peekWord());
                auto o = r.operand();
                HOST_TRY(o);
                cell.changeTo = std::move(o).value();
                continue;
            }
            auto c = readCondition(r, at);
            HOST_TRY(c);
            // With "_x or 5" a record could meet the cell through 5 and leave the element without
            // a value. Comparisons such as "> _x or blank" are allowed, since they don't give the
            // element its value.
            if (alternatives.size() > 1 && c->operand.kind == Operand::Kind::Element && c->op == Op::Eq &&
                !c->negated)
                return fail(at + "an example element can't be one of several alternatives");
            conj.push_back(std::move(c).value());
        }
        // A cell with check marks only, such as "check", thus keeps an empty list of alternatives,
        // and a stored alternative has at least one condition.
        if (!conj.empty()) cell.alternatives.push_back(std::move(conj));
    }
    return cell;
}

// A cell of an insert row: one value, the whole cell.
Result<Cell> readValueCell(const RawCell& raw, const std::string& at) {
    // Commas and "or" don't split here, so Smith, John is stored as one value. A blank cell
    // returns with its value unset, which leaves the field out of the row's new values.
    Cell cell;
    std::string text = trim(raw.text);
    if (text.empty()) return cell;
    Operand o;
    // Only quoted constants and names need the reader's rules. Other text is taken as it stands,
    // so quotes in the middle of a bare value are kept as part of it.
    if (text[0] == '"' || text[0] == '~' || text[0] == '_') {
        ItemReader r(text, at);
        auto v = r.operand();
        HOST_TRY(v);
        o = std::move(v).value();
    } else {
        if (isOperatorChar(text[0]))
            return fail(at + "an insert row holds values, not criteria (quote a constant that begins with an operator)");
        // Only a cell that is nothing but such a word is refused: "not" fails, while "not sold" is
        // a value.
        if (isQueryWord(text)) return fail(at + "an insert row holds values, not \"" + text + "\"");
        o.text = text;
    }
    cell.value = std::move(o);
    return cell;
}

// Tells from the first cell what a line is. An empty cell means a selecting row, and nullopt means
// that the text is no keyword, which the caller takes as a table's name.
std::optional<RowKind> rowKind(const std::string& first) {
    if (first.empty()) return RowKind::Select;
    for (const char* w : {"loeschen", "löschen", "delete"})
        if (textEquals(first, w, true)) return RowKind::Delete;
    for (const char* w : {"einfuegen", "einfügen", "insert"})
        if (textEquals(first, w, true)) return RowKind::Insert;
    for (const char* w : {"aendern", "ändern", "changeto"})
        if (textEquals(first, w, true)) return RowKind::Change;
    return std::nullopt;
}

// Removes quotes only when one constant spans the whole trimmed text; otherwise the text comes
// back with its quotes. This lets a table or field name contain a bar or match a keyword.
std::string unquoted(const std::string& cell) {
    std::string t = trim(cell);
    if (!t.empty() && t[0] == '"')
        if (auto q = readQuoted(t); q && q->second == t.size()) return q->first;
    return t;
}

}  // namespace

// Reads line by line: a table line opens a block, and each row after it joins the latest block.
// The first mistake ends the reading.
Result<QueryText> parseQueryText(const std::string& text) {
    QueryText q;
    std::size_t start = 0;
    int lineNo = 0;
    // The "<=" lets the text after the last newline count as a line, even if empty. At the end of
    // the text, start becomes size + 1, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank lines are skipped, so the numbers in messages match the text as
        // written.
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (trim(line).empty()) continue;
        auto split = splitLine(line, lineNo);
        HOST_TRY(split);
        const std::vector<RawCell>& cells = *split;
        // A first cell in quotes is taken as a table name without asking rowKind, so a table
        // called delete can be named by quoting it.
        const bool quotedFirst = !trim(cells[0].text).empty() && trim(cells[0].text)[0] == '"';
        auto kind = quotedFirst ? std::nullopt : rowKind(trim(cells[0].text));

        if (!kind) {  // a table line
            Block b;
            b.table = unquoted(cells[0].text);
            b.line = lineNo;
            for (std::size_t i = 1; i < cells.size(); ++i) {
                std::string name = unquoted(cells[i].text);
                if (name.empty())
                    return fail(where(lineNo, cells[i].number) + "the table line of " + b.table +
                                " has an empty field name");
                b.fields.push_back(name);
            }
            if (b.fields.empty()) return fail(where(lineNo) + "the table line of " + b.table + " names no field");
            q.blocks.push_back(std::move(b));
            continue;
        }
        if (q.blocks.empty()) return fail(where(lineNo) + "a query begins with a table line that names its table");
        // The reference holds only until another block is added, which can't happen before this
        // row has been stored.
        Block& b = q.blocks.back();
        if (cells.size() > b.fields.size() + 1)
            return fail(where(lineNo) + "more cells than the table line of " + b.table + " has fields");
        Row row;
        row.kind = *kind;
        row.line = lineNo;
        for (std::size_t i = 1; i <= b.fields.size(); ++i) {
            // A row may stop early; the cells it lacks are read as blank. Each row so ends up with
            // one cell per field of the table line, and the plan depends on that when it indexes
            // cells by field position.
            RawCell raw = i < cells.size() ? cells[i] : RawCell{"", static_cast<int>(i) + 1};
            const std::string at = where(lineNo, raw.number);
            auto cell = row.kind == RowKind::Insert ? readValueCell(raw, at) : readCell(raw, row.kind, at);
            HOST_TRY(cell);
            row.cells.push_back(std::move(cell).value());
        }
        b.rows.push_back(std::move(row));
    }
    if (q.blocks.empty()) return fail("the query is empty");
    // Rows follow their table line, so a block without any can be recognised only once the whole
    // text has been read.
    for (const Block& b : q.blocks)
        if (b.rows.empty()) return fail(where(b.line) + "the table " + b.table + " has no example row");
    return q;
}

}  // namespace host::query
