/*
 * Turns the text of a query by example into rows and runs them against one table. parse() splits
 * each line into cells and keeps them as text; tables, fields and variables are looked up by
 * executeQBE(), which turns cells into typed values and binds them to SQL statements. Deleting and
 * inserting rows run in the order they are written, while selecting rows are gathered and answered
 * by one SELECT after them. The whole run shares one transaction, and each failure returns before
 * its commit. A variable must be bound before the run that uses it and stays bound for later runs.
 */
#include "host/data/query.h"

#include <algorithm>

#include "host/core/text.h"
#include "host/data/connection.h"
#include "host/data/table_file.h"

namespace host::data {

namespace {

struct RawCell {
    std::string text;
    // Tells "" (a blank value) from an empty cell (no value), and "~x" (a text) from the variable
    // ~x.
    bool quoted = false;
};

// Splits a line at "|" outside double quotes. In a quoted cell "" stands for
// one quote. nullopt when a quote is not closed.
std::optional<std::vector<RawCell>> splitCells(const std::string& line) {
    std::vector<RawCell> cells;
    RawCell cell;
    std::string plain;  // the text outside quotes, trimmed at the end
    bool inQuotes = false, sawQuote = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (inQuotes) {
            // The doubled quote has to be tested before the closing one: "a""b" gives a"b, and
            // stepping over the second quote keeps it from ending the cell.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                plain += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                plain += c;
            }
        } else if (c == '"') {
            // Blanks before the opening quote are dropped, but x"a" and "a" "b" are both refused.
            if (!trim(plain).empty() || sawQuote) return std::nullopt;  // text around a quoted constant
            plain.clear();
            inQuotes = sawQuote = true;
        } else if (c == '|') {
            cells.push_back({sawQuote ? plain : trim(plain), sawQuote});
            plain.clear();
            sawQuote = false;
        } else if (!sawQuote) {
            plain += c;
        } else if (c != ' ' && c != '\t') {
            return std::nullopt;
        }
    }
    if (inQuotes) return std::nullopt;
    // The last cell has no "|" after it, so it is added here. A line that ends in "|" gives one
    // more, empty cell: "loeschen | H |" has three.
    cells.push_back({sawQuote ? plain : trim(plain), sawQuote});
    return cells;
}

bool isWord(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (textEquals(text, w, true)) return true;
    return false;
}

}  // namespace

std::optional<Query> Query::parse(const std::string& text, std::string* reason) {
    auto fail = [&](std::string why) -> std::optional<Query> {
        if (reason) *reason = std::move(why);
        return std::nullopt;
    };
    Query q;
    std::size_t start = 0, lineNo = 0;
    bool header = true;
    // The last line may lack its newline: end is then text.size() and start goes one past it,
    // which ends the loop. Blank lines are skipped but still counted, so a reason names the line
    // as the writer sees it.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (trim(line).empty()) continue;
        auto cells = splitCells(line);
        const std::string where = "line " + std::to_string(lineNo) + " of the query";
        if (!cells) return fail(where + " has a quote that is not closed, or text around a quoted constant");
        if (header) {
            header = false;
            q.table_ = (*cells)[0].text;
            if (q.table_.empty()) return fail(where + " names no table");
            for (std::size_t i = 1; i < cells->size(); ++i) {
                if ((*cells)[i].text.empty()) return fail(where + " has an empty field name");
                q.fields_.push_back((*cells)[i].text);
            }
            if (q.fields_.empty()) return fail(where + " names no field");
            continue;
        }
        // The one extra cell is the keyword: a query with two fields takes rows of at most three
        // cells.
        if (cells->size() > q.fields_.size() + 1)
            return fail(where + " has more cells than the query has fields");
        Row row;
        const std::string& kw = (*cells)[0].text;
        if (kw.empty())
            row.action = Action::Select;
        else if (isWord(kw, {"loeschen", "löschen", "delete"}))
            row.action = Action::Delete;
        else if (isWord(kw, {"einfuegen", "einfügen", "insert"}))
            row.action = Action::Insert;
        else
            return fail(where + " has the unknown keyword \"" + kw + "\"");
        // Short rows are filled up with empty cells, so that executeQBE() can index row.cells by
        // field. With two fields, "loeschen | H" gets an empty second cell, which sets no
        // condition.
        for (std::size_t i = 1; i <= q.fields_.size(); ++i)
            row.cells.push_back(i < cells->size() ? Cell{(*cells)[i].text, (*cells)[i].quoted} : Cell{});
        q.rows_.push_back(std::move(row));
    }
    if (header) return fail("the query is empty");
    return q;
}

// The name is folded here and again at the lookup, so case makes no difference; binding a name
// again replaces its value.
void Query::bind(const std::string& name, const Value& v) { vars_[foldCase(name)] = v; }

bool Query::executeQBE(const HostNames& names, std::string* reason) {
    // Cleared before anything can fail, so a failed run leaves no rows of an earlier one.
    answer_.clear();
    auto fail = [&](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    auto path = names.resolve(table_, kTableExt);
    if (!path) return fail("the table " + table_ + " can't be found (its alias is not defined)");
    Structure s;
    std::string why;
    auto conn = tablefile::openTable(*path, &s, &why);
    if (!conn) return fail("the table " + table_ + " can't be opened: " + why);
    // Position in the query to field number in the table: idx[j] is the table's field for cell j
    // of a row.
    std::vector<int> idx;
    for (const auto& f : fields_) {
        auto i = s.fieldIndex(f);
        if (!i) return fail("the table " + table_ + " has no field " + f);
        idx.push_back(*i);
    }
    const tablefile::Layout layout(s);
    auto isKey = [&](int field) {
        return std::find(layout.keyFields.begin(), layout.keyFields.end(), field) != layout.keyFields.end();
    };

    // The value of each cell of a row in its field's kind; nullopt for an empty cell.
    using Values = std::vector<std::optional<Value>>;
    // Fills one value per query field, or gives false with the reason already set. It runs when
    // the row's turn comes, so a bad value in a later row can stop the run after earlier rows have
    // written; the open transaction covers that.
    auto rowValues = [&](const Row& row, Values* out) -> bool {
        out->assign(fields_.size(), std::nullopt);
        for (std::size_t j = 0; j < fields_.size(); ++j) {
            const Cell& c = row.cells[j];
            if (c.text.empty() && !c.quoted) continue;
            Value v;
            if (!c.quoted && c.text[0] == '~') {
                auto it = vars_.find(foldCase(c.text.substr(1)));
                if (it == vars_.end()) return fail("the query variable " + c.text + " has no value");
                v = it->second;
            } else {
                v = Value(c.text);
            }
            const FieldDef& f = s.fields[idx[j]];
            // Constants and variables take the same path: both are first brought to the field's
            // kind and then checked against its limits.
            auto coerced = coerceTo(f, v);
            if (!coerced) return fail("the value \"" + plainText(v) + "\" does not fit the field " + f.name);
            if (auto bad = checkFits(f, *coerced)) return fail(*bad);
            (*out)[j] = std::move(*coerced);
        }
        return true;
    };
    // "cX = ? AND ..." for the cells that hold a value; blank cells match blank fields.
    auto condition = [&](const Values& vals) {
        // Has to stay in step with bindCondition: each value that is not blank adds one "?", in
        // field order. A blank value is written out in full and takes no parameter.
        std::string cond;
        for (std::size_t j = 0; j < vals.size(); ++j) {
            if (!vals[j]) continue;
            std::string col = tablefile::column(idx[j]);
            cond += cond.empty() ? "" : " AND ";
            cond += vals[j]->isBlank() ? "(" + col + " IS NULL OR " + col + " = '')" : col + " = ?";
        }
        // A row without values matches every record, so a deleting row with nothing but its
        // keyword empties the table.
        return cond.empty() ? std::string("1") : cond;
    };
    // Binds from parameter i on and gives the next free index, so that the conditions of several
    // rows can follow each other in one statement.
    auto bindCondition = [&](Stmt& q, int i, const Values& vals) {
        for (std::size_t j = 0; j < vals.size(); ++j)
            if (vals[j] && !vals[j]->isBlank())
                tablefile::bindValue(q, i++, s.fields[idx[j]].type, *vals[j], isKey(idx[j]));
        return i;
    };

    Transaction tx(*conn);
    if (!tx.ok()) return fail(tx.error());
    std::vector<Values> selects;
    for (const Row& row : rows_) {
        Values vals;
        if (!rowValues(row, &vals)) return false;
        if (row.action == Action::Select) {
            // Held back until all rows are done, so the answer shows the table after the deletions
            // and insertions, even those written below this row.
            selects.push_back(std::move(vals));
        } else if (row.action == Action::Delete) {
            Stmt q = conn->prepare("DELETE FROM records WHERE " + condition(vals), &why);
            if (!q) return fail(why);
            bindCondition(q, 1, vals);
            if (q.step() != SQLITE_DONE) return fail(tablefile::writeFailure(*conn, s, nullptr).reason);
        } else {
            // Starts with a value for every field of the table, not just those the query names;
            // fields without a cell value keep the default. If the header names a field twice, the
            // later filled cell wins.
            Record rec(s.fields.size());
            for (std::size_t j = 0; j < vals.size(); ++j)
                if (vals[j]) rec[idx[j]] = *vals[j];
            Record stored;
            if (auto bad = tablefile::prepareRecord(s, rec, &stored); !bad) return fail(bad.reason);
            std::optional<std::int64_t> seq;
            // A table without a key has no field values to order its records by, so the new record
            // gets a sequence number that puts it at the end.
            if (!layout.keyed && !(seq = tablefile::seqAtEnd(*conn, &why))) return fail(why);
            std::string params;
            // One "?" per field of the table, such as "?, ?, ?" for three; a sequence number takes
            // the parameter after them.
            for (std::size_t i = 0; i < stored.size(); ++i) params += i ? ", ?" : "?";
            Stmt q = conn->prepare("INSERT INTO records(" + layout.columns + (seq ? ", seq" : "") + ") VALUES(" +
                                       params + (seq ? ", ?" : "") + ")",
                                   &why);
            if (!q) return fail(why);
            for (std::size_t i = 0; i < stored.size(); ++i)
                tablefile::bindValue(q, static_cast<int>(i) + 1, s.fields[i].type, stored[i],
                                     isKey(static_cast<int>(i)));
            if (seq) q.bindInt(static_cast<int>(stored.size()) + 1, *seq);
            if (q.step() != SQLITE_DONE) return fail(tablefile::writeFailure(*conn, s, &stored).reason);
        }
    }
    std::vector<Record> answer;
    if (!selects.empty()) {
        std::string cond;
        // One SELECT for all rows gives a record once even when several rows match it, and one
        // order over the whole answer. Rows with one and two values give "(cX = ?) OR (cX = ? AND
        // cY = ?)", whose parameters are 1, then 2 and 3.
        for (const auto& vals : selects) cond += (cond.empty() ? "(" : " OR (") + condition(vals) + ")";
        Stmt q = conn->prepare("SELECT " + layout.columns + " FROM records WHERE " + cond + " ORDER BY " +
                                   layout.order,
                               &why);
        if (!q) return fail(why);
        int i = 1;
        for (const auto& vals : selects) i = bindCondition(q, i, vals);
        int rc;
        while ((rc = q.step()) == SQLITE_ROW) {
            Record full = tablefile::readRecord(q, 0, s);
            Record r;
            // Picks the query's fields in the query's order out of the full record.
            for (int f : idx) r.push_back(full[f]);
            answer.push_back(std::move(r));
        }
        if (rc != SQLITE_DONE) return fail("the table could not be read: " + conn->error());
    }
    if (!tx.commit(&why)) return fail(why);
    // Handed over after the commit, so answer() stays empty when the commit fails.
    answer_ = std::move(answer);
    return true;
}

}  // namespace host::data
