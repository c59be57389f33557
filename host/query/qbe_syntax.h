// The query-by-example language as text: a query is blocks of lines, each
// block a table line (the table's host name, then the fields the block uses)
// followed by example rows of cells separated by "|":
//
//   :db:orders    | Customer | Amount        | Paid
//                 | _c       | check > 100   | True
//   :db:customers | Id       | Name
//                 | _c       | check
//
// An example row's first cell is empty (it selects) or a keyword:
// "loeschen"/"delete", "einfuegen"/"insert", "aendern"/"changeto". Any other
// first cell starts the next block. The other cells hold, left to right:
//   check marks   check, checkplus (keeps duplicates), checkdescending
//   summaries     calc sum | count | average | min | max
//   criteria      a constant (equal), = <> < <= > >= before a value, not,
//                 blank, like PATTERN (".." any text, "@" one character);
//                 "," joins conditions (and), "or" gives alternatives
//   new values    changeto VALUE (last in a change row's cell)
// A value is a constant, a program variable "~name" or an example element
// "_name"; an element used in two cells makes them equal (tables are joined
// so). Constants are written in one canonical form: numbers with ".", dates
// yyyy-mm-dd, times hh:mm:ss, Logicals True/False; a constant that is a
// query word or begins with an operator, "_" or "~" is quoted ("..." with ""
// for a quote). Cells of insert rows hold one value each, never criteria.
// Blank lines are ignored.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"

namespace host::query {

struct Operand {
    enum class Kind { Constant, Variable, Element };
    Kind kind = Kind::Constant;
    std::string text;  // the constant's text, or the name without "~"/"_"
    bool quoted = false;
};

enum class Op { Eq, Ne, Lt, Le, Gt, Ge, Like, Blank };

struct Condition {
    Op op = Op::Eq;
    bool negated = false;  // "not" before it
    Operand operand;       // none for Blank
};

// Conditions that must all hold ("," between them).
using Conjunction = std::vector<Condition>;

enum class Check { None, Check, CheckPlus, CheckDescending };
enum class Calc { None, Sum, Count, Average, Min, Max };

struct Cell {
    Check check = Check::None;
    Calc calc = Calc::None;
    std::vector<Conjunction> alternatives;  // "or" between them; none: any value
    std::optional<Operand> changeTo;        // change rows
    std::optional<Operand> value;           // insert rows: the field's value; none: blank
    bool empty() const {
        return check == Check::None && calc == Calc::None && alternatives.empty() && !changeTo && !value;
    }
};

enum class RowKind { Select, Delete, Insert, Change };

struct Row {
    RowKind kind = RowKind::Select;
    int line = 0;             // 1-based line of the query text
    std::vector<Cell> cells;  // one per field of the block
};

struct Block {
    std::string table;  // host name as written
    int line = 0;
    std::vector<std::string> fields;
    std::vector<Row> rows;
};

struct QueryText {
    std::vector<Block> blocks;
};

// Reads a query. A malformed one fails with the reason, naming its line and
// cell ("line 3, cell 2: ...").
Result<QueryText> parseQueryText(const std::string& text);

}  // namespace host::query
