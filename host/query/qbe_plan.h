// A query bound to its tables: fields found, constants and variables turned
// into values of their fields' kinds, example elements sorted into those a
// cell gives a value (by equality) and those it only compares with. Every
// mistake of the query is found here, before anything is read or written.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/result.h"
#include "host/core/value.h"
#include "host/query/qbe_engine.h"
#include "host/query/qbe_syntax.h"

namespace host::query::plan {

struct Term {  // a value in a condition, a new value or an inserted value
    std::optional<Value> value;  // a constant or variable, in the field's kind
    std::string element;         // or an example element
};

struct Cond {
    Op op = Op::Eq;
    bool negated = false;
    Term term;
    std::string pattern;  // Like
};

struct PlanCell {
    int field = 0;  // index in the table's structure
    int cellNo = 0;
    std::vector<std::vector<Cond>> alternatives;  // without the conditions that bind
    bool refersToElements = false;                // evaluated once every element has its value
};

struct NewValue {  // a field's value in a change or insert row
    int field = 0;
    int cellNo = 0;
    Term term;
};

struct PlanRow {
    const Row* row = nullptr;
    int block = 0;
    std::vector<std::pair<int, std::string>> binds;  // field index, element it gives a value
    std::vector<PlanCell> cells;                      // cells with conditions
    std::vector<NewValue> newValues;                  // change and insert rows
    std::vector<std::string> elements;                // every element the row names
};

struct PlanBlock {
    const Block* block = nullptr;
    QueryTable* table = nullptr;
    std::vector<int> fields;  // structure index of each field of the table line
    std::vector<PlanRow> selects;
};

struct Column {
    int block = 0;
    int field = 0;  // structure index
    Check check = Check::None;
    Calc calc = Calc::None;
    std::string name;
    data::FieldType type;
};

struct Plan {
    std::vector<PlanBlock> blocks;
    std::vector<PlanRow> actions;  // delete, insert and change rows in the query's order
    std::vector<Column> columns;   // checked fields, then summaries
    bool keepDuplicates = false;
    bool ignoreCase = false;
};

Result<Plan> makePlan(const QueryText& query, const QueryEnvironment& env);

// The blocks whose selecting rows share elements with `row`, directly or
// through one another (the row's own block left out unless `ownBlock`), in
// block order.
std::vector<int> linkedBlocks(const Plan& plan, const PlanRow& row, bool ownBlock);

}  // namespace host::query::plan
