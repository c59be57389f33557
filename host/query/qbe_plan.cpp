// Binding a query's text to its tables (see qbe_plan.h).
#include "host/query/qbe_plan.h"

#include <algorithm>
#include <set>

#include "host/core/text.h"
#include "host/data/structure.h"

namespace host::query::plan {

namespace {

// Turns a parsed query into a plan that is bound to real tables: field names become field indexes,
// operands become typed values or element names, and conditions become tests. makePlan goes block
// by block, has Binder translate each row, and files selecting rows under their block and all
// others in one action list. Only when every block is read does it check that the elements have
// values and lay out the answer's columns. linkedBlocks then works on a finished plan and follows
// shared elements from a row to the blocks that feed it. The first failure ends the binding with a
// message that gives the line, and mostly the cell too.
std::string where(const Row& row, int cellNo) {
    return "line " + std::to_string(row.line) + ", cell " + std::to_string(cellNo) + ": ";
}

// Completes the "which holds ..." part of the message in Binder::term; a text field of width 20
// reads "text of up to 20 characters".
std::string typeWords(const data::FieldType& t) {
    switch (t.code) {
        case 'A': return "text of up to " + std::to_string(t.width) + " characters";
        case 'N': return "a number";
        case 'S': return "a whole number from -32768 to 32767";
        case 'I': return "a whole number from -2147483648 to 2147483647";
        case 'D': return "a date (yyyy-mm-dd)";
        case 'T': return "a time (hh:mm:ss)";
        case 'L': return "True or False";
        default: return "a value of its type";
    }
}

// Translates rows one at a time and keeps nothing between them. It holds the environment by
// reference, so it must not outlive it.
class Binder {
public:
    Binder(const QueryEnvironment& env) : env_(env) {}

    // Gives either an element name or a value already coerced to the field's type, so that later
    // comparisons and stores work with the field's own kind. An element returns before any
    // coercion, as its value is not known yet.
    Result<Term> term(const Operand& o, const data::FieldDef& f, const std::string& at) {
        Term t;
        if (o.kind == Operand::Kind::Element) {
            t.element = o.text;
            return t;
        }
        Value v;
        std::string shown = o.text;
        if (o.kind == Operand::Kind::Variable) {
            // The variables are keyed by folded name, so the lookup has to fold too; the message
            // keeps the spelling used in the query.
            auto it = env_.variables.find(foldCase(o.text));
            if (it == env_.variables.end()) return fail(at + "the query variable ~" + o.text + " has no value");
            v = it->second;
            shown = plainText(v);
        } else {
            v = Value(o.text);
        }
        auto coerced = data::coerceTo(f, v);
        if (!coerced)
            return fail(at + "\"" + shown + "\" is not a value of the field " + f.name + ", which holds " +
                        typeWords(f.type));
        t.value = std::move(*coerced);
        return t;
    }

    // Splits a row into values to store, elements it binds, and cells left to test. `fields` gives
    // the table's field index for each cell position, so the row must not have more cells than the
    // block has fields.
    Result<PlanRow> row(const Row& row, int blockNo, const data::Structure& s, const std::vector<int>& fields) {
        PlanRow pr;
        // The plan points into the query's text instead of copying it, so the query must stay
        // alive and in place as long as the plan is used.
        pr.row = &row;
        pr.block = blockNo;
        for (std::size_t j = 0; j < row.cells.size(); ++j) {
            const Cell& cell = row.cells[j];
            // Messages count the block's first field as cell 2, as makePlan does for an unknown
            // field.
            const int cellNo = static_cast<int>(j) + 2;
            const std::string at = where(row, cellNo);
            const data::FieldDef& f = s.fields[fields[j]];
            if (cell.value) {
                auto t = term(*cell.value, f, at);
                HOST_TRY(t);
                if (!t->element.empty()) pr.elements.push_back(t->element);
                pr.newValues.push_back({fields[j], cellNo, std::move(t).value()});
            }
            if (cell.changeTo) {
                auto t = term(*cell.changeTo, f, at);
                HOST_TRY(t);
                if (!t->element.empty()) pr.elements.push_back(t->element);
                pr.newValues.push_back({fields[j], cellNo, std::move(t).value()});
            }
            PlanCell pc;
            pc.field = fields[j];
            pc.cellNo = cellNo;
            for (const Conjunction& conj : cell.alternatives) {
                std::vector<Cond> conds;
                for (const Condition& c : conj) {
                    Cond pcnd;
                    pcnd.op = c.op;
                    pcnd.negated = c.negated;
                    // A pattern stays text and is not coerced to the field's type, because
                    // matching runs on the value's plain text; a pattern on a number field would
                    // otherwise be refused.
                    if (c.op == Op::Like) {
                        pcnd.pattern = c.operand.text;
                        if (c.operand.kind == Operand::Kind::Variable) {
                            auto it = env_.variables.find(foldCase(c.operand.text));
                            if (it == env_.variables.end())
                                return fail(at + "the query variable ~" + c.operand.text + " has no value");
                            pcnd.pattern = plainText(it->second);
                        }
                    } else if (c.op != Op::Blank) {
                        auto t = term(c.operand, f, at);
                        HOST_TRY(t);
                        pcnd.term = std::move(t).value();
                    }
                    if (!pcnd.term.element.empty()) {
                        pr.elements.push_back(pcnd.term.element);
                        // A plain equality with an element gives the element its value, but only
                        // when the cell has a single alternative. With "_x" and ">5" in one
                        // alternative, _x is bound and only ">5" stays as a test. If _x is one of
                        // two alternatives, a record may match through the other one, so the
                        // comparison stays a condition and the cell is marked as needing element
                        // values.
                        if (c.op == Op::Eq && !c.negated && cell.alternatives.size() == 1) {
                            pr.binds.emplace_back(fields[j], pcnd.term.element);
                            continue;
                        }
                        pc.refersToElements = true;
                    }
                    conds.push_back(std::move(pcnd));
                }
                pc.alternatives.push_back(std::move(conds));
            }
            // A cell whose only conditions bound elements keeps nothing to test.
            bool empty = std::all_of(pc.alternatives.begin(), pc.alternatives.end(),
                                     [](const auto& a) { return a.empty(); });
            if (!empty) pr.cells.push_back(std::move(pc));
        }
        return pr;
    }

private:
    const QueryEnvironment& env_;
};

}  // namespace

// Fails on the first table, field, value or element that can't be bound, so a returned plan has
// every name resolved.
Result<Plan> makePlan(const QueryText& query, const QueryEnvironment& env) {
    Plan plan;
    plan.ignoreCase = env.ignoreCase;
    Binder binder(env);
    std::set<std::string> bound;  // elements some selecting or insert row gives a value
    for (std::size_t b = 0; b < query.blocks.size(); ++b) {
        const Block& block = query.blocks[b];
        auto table = env.table(block.table);
        if (!table) return fail("line " + std::to_string(block.line) + ": " + table.reason());
        PlanBlock pb;
        pb.block = &block;
        pb.table = *table;
        const data::Structure& s = pb.table->structure();
        for (std::size_t j = 0; j < block.fields.size(); ++j) {
            auto idx = s.fieldIndex(block.fields[j]);
            if (!idx)
                return fail("line " + std::to_string(block.line) + ", cell " + std::to_string(j + 2) + ": the table " +
                            block.table + " has no field " + block.fields[j]);
            // Position j here matches cell j of each row in the block, which is how row() and the
            // column layout below find a cell's field.
            pb.fields.push_back(*idx);
        }
        for (const Row& row : block.rows) {
            auto pr = binder.row(row, static_cast<int>(b), s, pb.fields);
            HOST_TRY(pr);
            if (row.kind == RowKind::Select) {
                // The binds are read before the row is moved into the plan. Only selecting rows
                // add to `bound`; what an action row binds counts for that row alone, through
                // `mine` below.
                for (const auto& [field, element] : pr->binds) bound.insert(element);
                pb.selects.push_back(std::move(pr).value());
            } else {
                plan.actions.push_back(std::move(pr).value());
            }
        }
        plan.blocks.push_back(std::move(pb));
    }
    // Actions were gathered block by block, but they run in the query's order, so they are put
    // back in order of their lines.
    std::stable_sort(plan.actions.begin(), plan.actions.end(),
                     [](const PlanRow& a, const PlanRow& b) { return a.row->line < b.row->line; });

    // Every element a row compares with or stores must get its value somewhere.
    auto checkBound = [&](const PlanRow& r) -> Result<> {
        std::set<std::string> mine;
        for (const auto& [field, element] : r.binds) mine.insert(element);
        for (const std::string& e : r.elements)
            if (!bound.count(e) && !mine.count(e))
                return fail("line " + std::to_string(r.row->line) + ": the example element _" + e +
                            " gets its value from no selecting row");
        return {};
    };
    // This waits until all blocks are read, since a row may use an element that a later block
    // binds.
    for (const PlanBlock& b : plan.blocks)
        for (const PlanRow& r : b.selects) HOST_TRY(checkBound(r));
    for (const PlanRow& r : plan.actions) HOST_TRY(checkBound(r));

    // The answer's columns: checked fields block by block, then summaries.
    std::vector<Column> checks, calcs;
    for (std::size_t b = 0; b < plan.blocks.size(); ++b) {
        const PlanBlock& pb = plan.blocks[b];
        const data::Structure& s = pb.table->structure();
        for (std::size_t j = 0; j < pb.fields.size(); ++j) {
            Check check = Check::None;
            Calc calc = Calc::None;
            int calcLine = 0;
            // The first selecting row with a check mark, and the first with a summary, decide for
            // the field; calcLine stops at the row that gave the summary. One checkplus in any of
            // the rows keeps duplicates for the whole answer. Each selecting row must have a cell
            // for every field of the block.
            for (const PlanRow& r : pb.selects) {
                const Cell& cell = r.row->cells[j];
                if (check == Check::None) check = cell.check;
                if (calc == Calc::None) {
                    calc = cell.calc;
                    calcLine = r.row->line;
                }
                if (cell.check == Check::CheckPlus) plan.keepDuplicates = true;
            }
            const data::FieldDef& f = s.fields[pb.fields[j]];
            if (check != Check::None)
                checks.push_back({static_cast<int>(b), pb.fields[j], check, Calc::None, f.name, f.type});
            if (calc != Calc::None) {
                // Indexed by the numeric value of Calc, so the order here must follow that enum.
                static const char* names[] = {"", "Sum of ", "Count of ", "Average of ", "Min of ", "Max of "};
                Column c{static_cast<int>(b), pb.fields[j], Check::None, calc,
                         names[static_cast<int>(calc)] + f.name, f.type};
                if (calc == Calc::Sum || calc == Calc::Average) {
                    if (!f.type.isNumber())
                        return fail("line " + std::to_string(calcLine) + ", cell " + std::to_string(j + 2) +
                                    ": calc " + (calc == Calc::Sum ? "sum" : "average") + " needs a number field, and " +
                                    f.name + " is not one");
                    c.type = data::FieldType{'N', 0};
                    // An average of a field with set decimals shows two more.
                    if (calc == Calc::Average && f.type.decimals >= 0)
                        c.type.decimals = std::min(f.type.decimals + 2, data::kMaxShownDecimals);
                }
                if (calc == Calc::Count) c.type = data::FieldType{'I', 0};
                calcs.push_back(std::move(c));
            }
        }
    }
    plan.columns = std::move(checks);
    plan.columns.insert(plan.columns.end(), calcs.begin(), calcs.end());
    for (std::size_t i = 0; i < plan.columns.size(); ++i) {
        std::string base = plan.columns[i].name, name = base;
        // Only earlier columns are compared, and their names are already final. Columns Amount,
        // Amount and Amount_2 become Amount, Amount_2 and Amount_2_2.
        for (int n = 2;; ++n) {
            bool taken = false;
            for (std::size_t k = 0; k < i; ++k) taken = taken || textEquals(plan.columns[k].name, name, true);
            if (!taken) break;
            name = base + "_" + std::to_string(n);
        }
        plan.columns[i].name = name;
    }
    return plan;
}

// Collects the blocks that a row depends on, directly or through other blocks, as sorted block
// numbers. The row's own block is passed over unless ownBlock is set.
std::vector<int> linkedBlocks(const Plan& plan, const PlanRow& row, bool ownBlock) {
    std::set<std::string> elements(row.elements.begin(), row.elements.end());
    for (const auto& b : row.binds) elements.insert(b.second);
    std::vector<int> linked;
    // Passes repeat until one adds nothing, because a block linked late can bring in elements of a
    // block already passed over. If the row uses _a, block 2 binds _a and _b, and block 1 binds
    // _b, the first pass links 2 and the second links 1.
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t b = 0; b < plan.blocks.size(); ++b) {
            if ((!ownBlock && static_cast<int>(b) == row.block) ||
                std::find(linked.begin(), linked.end(), static_cast<int>(b)) != linked.end())
                continue;
            bool shares = false;
            // Only a block that binds a known element is linked; one that merely compares with it
            // is not.
            for (const PlanRow& r : plan.blocks[b].selects)
                for (const auto& [field, e] : r.binds) shares = shares || elements.count(e);
            if (!shares) continue;
            linked.push_back(static_cast<int>(b));
            for (const PlanRow& r : plan.blocks[b].selects) {
                for (const auto& bind : r.binds) elements.insert(bind.second);
                // Elements that the linked block compares with count as well, so the blocks that
                // give them their values are drawn in.
                elements.insert(r.elements.begin(), r.elements.end());
            }
            grew = true;
        }
    }
    std::sort(linked.begin(), linked.end());
    return linked;
}

}  // namespace host::query::plan
