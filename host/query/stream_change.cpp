// Running a change row by the host's evaluator (see stream_change.h): the
// records it acts on are found by streaming its table past the linked
// selecting rows' kept records; the writes follow the pass.
#include "host/query/stream_change.h"

#include <algorithm>
#include <utility>

#include "host/query/new_value.h"
#include "host/query/qbe_values.h"
#include "host/query/stream_select.h"

namespace host::query {

namespace {

// Keeps the failure's kind, so that a caller can still tell, say, a busy table from a bad value.
Failure atLine(const plan::PlanRow& row, const Failure& f) {
    return fail("line " + std::to_string(row.row->line) + ": " + f.reason, f.kind);
}

// Adds one record per set of element values. All sets are collected before the first insert, so
// records added here can't feed the pass that finds them.
Result<> insert(const plan::Plan& plan, const plan::PlanRow& row, const QueryEnvironment& env, QueryOutcome& out) {
    QueryTable& table = *plan.blocks[row.block].table;
    // Each element once, in order of first use: x, y, x gives x, y. Its place here is also its
    // place in every set of values.
    std::vector<std::string> elements;
    for (const std::string& e : row.elements)
        if (std::find(elements.begin(), elements.end(), e) == elements.end()) elements.push_back(e);
    // Starts as one empty set, so a row without elements adds exactly one record. With elements
    // the list is replaced, and if nothing is found, no record is added.
    std::vector<std::vector<Value>> bindings(1);
    if (!elements.empty()) {
        auto found = streamBindings(plan, row, env, elements);
        HOST_TRY(found);
        bindings = std::move(found).value();
    }
    static const Value none;
    for (const std::vector<Value>& values : bindings) {
        // Fields the row gives no value stay blank.
        data::Record rec(table.structure().fields.size());
        for (const plan::NewValue& nv : row.newValues) {
            const Value* element = &none;
            if (!nv.term.value) {
                // Relies on row.elements naming every element the new values use; the place found
                // is used as an index unchecked.
                auto at = std::find(elements.begin(), elements.end(), nv.term.element) - elements.begin();
                element = &values[static_cast<std::size_t>(at)];
            }
            auto v = newFieldValue(table, nv, *element, row.row->line);
            HOST_TRY(v);
            rec[nv.field] = std::move(v).value();
        }
        if (auto done = table.insert(rec); !done) return atLine(row, done.failure());
        ++out.inserted;
    }
    return {};
}

}  // namespace

// Works in two phases, finding all targets and then writing them. A failed write ends the row at
// once, and the writes before it stay in the open transaction for the caller to drop.
Result<> streamAction(const plan::Plan& plan, const plan::PlanRow& row, const QueryEnvironment& env, QueryOutcome& out) {
    if (row.row->kind == RowKind::Insert) return insert(plan, row, env, out);
    QueryTable& table = *plan.blocks[row.block].table;
    const bool removes = row.row->kind == RowKind::Delete;
    // The records to remove or change, as read and as they become.
    struct Write {
        // Counted from 0 in the streamed pass, which is how the table itself numbers the records
        // it names.
        std::size_t position;
        data::Record asRead, record;
    };
    // Held back because a write during the pass could disturb it: a record whose key grows would
    // move ahead and be met again.
    std::vector<Write> writes;
    // What the writes held until the pass ends take, within the query's
    // memory limit.
    std::size_t held = 0;
    // Counts both copies of the record and asks the limits after each one, so a change of a large
    // table stops during the pass and not after it.
    auto keep = [&](Write w) -> Result<> {
        held += sizeof(Write) + heldBytes(w.asRead) + heldBytes(w.record);
        writes.push_back(std::move(w));
        if (env.limits) return env.limits->check(held);
        return {};
    };
    HOST_TRY(streamTargets(plan, row, env,
                           [&](std::size_t position, const data::Record& record, const StreamElement& element) -> Result<> {
                               // A copy, because the new values go on top of the record as read,
                               // and the scan refills its own record for the next row.
                               data::Record rec = record;
                               if (removes) return keep({position, record, std::move(rec)});
                               static const Value none;
                               for (const plan::NewValue& nv : row.newValues) {
                                   // An element without a value here gives a null pointer, which
                                   // is taken as a blank.
                                   const Value* e = nv.term.value ? &none : element(nv.term.element);
                                   auto v = newFieldValue(table, nv, e ? *e : none, row.row->line);
                                   HOST_TRY(v);
                                   rec[nv.field] = std::move(v).value();
                               }
                               return keep({position, record, std::move(rec)});
                           }));
    // The target table's pass is the last read streamTargets makes, after the linked rows' tables
    // are kept, so the positions still name its records here.
    for (const Write& w : writes) {
        Result<> done = removes ? table.remove(w.position, w.asRead) : table.update(w.position, w.record, w.asRead);
        if (!done) return atLine(row, done.failure());
        // Counted only once the write has succeeded.
        ++(removes ? out.deleted : out.changed);
    }
    return {};
}

}  // namespace host::query
