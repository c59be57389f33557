// Query by example. A query is written as lines of cells separated by "|":
//
//   :util:zorl\fconfig | Category | Value
//   loeschen           | H        |
//
// The first line names the table and the fields the query uses; each further
// line is one example row: a keyword cell ("loeschen"/"delete" deletes every
// matching record, "einfuegen"/"insert" inserts one record; empty selects),
// then one cell per field: a constant, a query variable ("~name", bound by
// the program), or empty (matches anything; inserts blank). Cells are
// trimmed; a constant may be double-quoted to keep blanks or "|".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/core/value.h"
#include "host/data/host_names.h"
#include "host/data/structure.h"

namespace host::data {

class Query {
public:
    static std::optional<Query> parse(const std::string& text, std::string* reason);

    // Binds "~name" (given without the tilde) to a program value.
    void bind(const std::string& name, const Value& v);

    // Runs every example row in one transaction; a query that can't run
    // changes nothing and gives false with its reason.
    bool executeQBE(const HostNames& names, std::string* reason);

    // Rows selected by the last run: for each record that some row without
    // keyword matches, in the table's order, the values of the query's
    // fields in the query's order. Selecting rows are looked at after the
    // query's deletions and insertions.
    const std::vector<Record>& answer() const { return answer_; }

private:
    std::string table_;
    std::vector<std::string> fields_;
    struct Cell {
        std::string text;
        bool quoted = false;
    };
    enum class Action { Select, Delete, Insert };
    struct Row {
        Action action = Action::Select;
        std::vector<Cell> cells;  // one per field
    };
    std::vector<Row> rows_;
    std::map<std::string, Value> vars_;
    std::vector<Record> answer_;
};

}  // namespace host::data
