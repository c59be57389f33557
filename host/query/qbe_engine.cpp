// Running a bound query (see qbe_engine.h): inside SQLite where its tables
// take it (sqlite_query.h), else by streaming each table once
// (stream_change.h, stream_select.h). A query of more combinations of
// alternative rows than one pass takes is solved here in memory: the
// record combinations its rows meet found table by table, its changes
// applied, its answer built.
#include "host/query/qbe_engine.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "host/core/text.h"
#include "host/data/aggregate.h"
#include "host/data/pattern.h"
#include "host/query/new_value.h"
#include "host/query/qbe_match.h"
#include "host/query/qbe_plan.h"
#include "host/query/qbe_values.h"
#include "host/query/pg_query.h"
#include "host/query/sqlite_query.h"
#include "host/query/stream_change.h"
#include "host/query/stream_select.h"

namespace host::query {

namespace {

using namespace plan;
using Elements = std::map<std::string, Value>;

// One combination of records that the chosen rows meet.
struct Solution {
    std::vector<std::size_t> records;  // position per participant
    Elements elements;
};

// The bytes a combination takes as the engine holds it.
std::size_t solutionBytes(const Solution& s) {
    // Capacities are counted, not sizes, since they are what is allocated. The four pointers per
    // element stand for the links and colour of a map node, so the figure is an estimate for the
    // limits, not an exact count.
    std::size_t n = sizeof(Solution) + s.records.capacity() * sizeof(std::size_t);
    for (const auto& [name, v] : s.elements) n += 4 * sizeof(void*) + sizeof(std::string) + name.capacity() + query::heldBytes(v);
    return n;
}

// One row taking part in a combination, with the block that says which table it reads. Both
// pointers borrow from the plan, which has to outlive the engine.
struct Participant {
    const PlanBlock* block;
    const PlanRow* row;
};

// Change rows go through act, in the plan's order, and select comes last so that the answer shows
// their effect. Both find records through solve, which reads tables through data() and keeps them
// in data_. A Solution holds positions in those kept records, so its positions lose their meaning
// once changed() has dropped the table.
class Engine {
public:
    Engine(const Plan& p, const QueryLimits* limits) : plan_(p), limits_(limits) {
        // A table the query only reads is read in the fields it names; one it
        // writes in all of them, since its records are written back whole.
        for (const PlanBlock& b : p.blocks) {
            // Keyed by table, not by block: a table standing in two blocks is read once, with the
            // fields of both.
            auto& f = fields_[b.table];
            f.insert(f.end(), b.fields.begin(), b.fields.end());
        }
        for (const PlanRow& r : p.actions) writes_.insert(p.blocks[r.block].table);
        // A table that only one selecting row reads may be read with that
        // row's equalities to constants: a hint, since every condition is
        // still tested on what is read.
        std::map<QueryTable*, int> readers;
        // Alternatives count one by one. With two rows asking for 5 and for 7 in the same table,
        // reading with the first row's equality would lose the records the second needs, so a
        // count of 2 gives no hints.
        for (const PlanBlock& b : p.blocks) readers[b.table] += static_cast<int>(b.selects.size());
        for (const PlanBlock& b : p.blocks) {
            // A written table is left out because its positions are handed to remove and update,
            // and so must be those of the full read.
            if (readers[b.table] != 1 || writes_.count(b.table) || b.selects.size() != 1) continue;
            for (const PlanCell& cell : b.selects[0].cells) {
                // Alternatives in a cell are joined by "or", so an equality in one of several
                // isn't required of the record and can't narrow the read. A condition on an
                // element has no constant to give.
                if (cell.refersToElements || cell.alternatives.size() != 1) continue;
                for (const Cond& c : cell.alternatives[0])
                    if (c.op == Op::Eq && !c.negated && c.term.value && !isBlankValue(*c.term.value))
                        hints_[b.table].emplace_back(cell.field, *c.term.value);
            }
        }
    }

    // Reads the table on first use and gives the kept records afterwards. The pointer stays good
    // while other tables are read, since map entries don't move, but it dangles after changed() on
    // this table.
    Result<const std::vector<data::Record>*> data(QueryTable* t) {
        auto it = data_.find(t);
        if (it != data_.end()) return &it->second;
        auto rows = writes_.count(t) ? t->readAll() : t->readAll(fields_[t], hints_[t]);
        HOST_TRY(rows);
        std::size_t bytes = 0;
        for (const data::Record& r : *rows) bytes += heldBytes(r);
        held_ += bytes;
        tableBytes_[t] = bytes;
        // Asked at once, outside the step count of looked(), because a single table can add a
        // great deal of memory in one step.
        if (limits_) HOST_TRY(limits_->check(held_));
        return &(data_[t] = std::move(rows).value());
    }
    // Has to follow a change row's writes: the next row or the selection then reads the table
    // again and sees them. The table's bytes are taken off too, or a table read again would be
    // counted twice.
    void changed(QueryTable* t) {
        data_.erase(t);
        held_ -= tableBytes_[t];
        tableBytes_.erase(t);
    }

    // An element that has no value yet is given to the condition as a null pointer. solve avoids
    // that case by testing conditions on elements after all its rows have bound theirs.
    bool meets(const Value& v, const Cond& c, const Elements& el) const {
        return meetsCondition(v, c, plan_.ignoreCase, [&](const std::string& e) -> const Value* {
            auto it = el.find(e);
            return it == el.end() ? nullptr : &it->second;
        });
    }

    // The cell's alternatives are joined by "or", the conditions inside one by "and". A cell with
    // no alternatives sets no condition and takes any value.
    bool meets(const data::Record& rec, const PlanCell& cell, const Elements& el) const {
        for (const auto& alt : cell.alternatives) {
            bool all = true;
            for (const Cond& c : alt)
                if (!meets(rec[cell.field], c, el)) {
                    all = false;
                    break;
                }
            if (all) return true;
        }
        return cell.alternatives.empty();
    }

    // Every combination of records, one per participant, that meets the
    // participants' rows with their elements equal.
    Result<std::vector<Solution>> solve(const std::vector<Participant>& parts) {
        // Starts with one empty combination, so the first participant has something to extend;
        // each later one extends or drops what the earlier ones left. With records x = 1, 2, 3 in
        // the first table and x = 1, 1, 3 in the second, the join on x leaves the position pairs
        // (0,0), (0,1) and (2,2). No participants at all give that one empty combination back.
        std::vector<Solution> solutions(1);
        std::size_t have = 0, building = 0;  // the bytes of `solutions` and of the next ones
        std::set<std::string> bound;
        static const Elements none;
        for (const Participant& p : parts) {
            // Read even when no combination is left, so that each participant's table is in data_
            // for the code that later looks it up there with at().
            auto rows = data(p.block->table);
            HOST_TRY(rows);
            const std::vector<data::Record>& recs = **rows;
            std::vector<std::size_t> candidates;
            for (std::size_t i = 0; i < recs.size(); ++i) {
                HOST_TRY(looked(have + candidates.capacity() * sizeof(std::size_t)));
                bool ok = true;
                // Conditions on constants are tested first, on each record alone, which keeps the
                // join below small. Those that refer to elements wait until the end of solve.
                for (const PlanCell& cell : p.row->cells)
                    if (!cell.refersToElements && !meets(recs[i], cell, none)) {
                        ok = false;
                        break;
                    }
                if (ok) candidates.push_back(i);
            }
            // Elements bound before join; the others take this row's values.
            std::vector<std::pair<int, std::string>> joins, fresh;
            // An element named twice in this row and in no earlier one goes to `fresh` both times,
            // because `bound` isn't added to until the row is done.
            for (const auto& b : p.row->binds) (bound.count(b.second) ? joins : fresh).push_back(b);
            std::unordered_map<std::string, std::vector<std::size_t>> index;
            auto keyOf = [&](const auto& pairs, auto valueOf) -> std::optional<std::string> {
                std::string key;
                for (const auto& [field, element] : pairs) {
                    // A value without a key makes the whole key nullopt, so its record isn't
                    // indexed and its combination finds no match.
                    auto k = elementKey(valueOf(field, element), plan_.ignoreCase);
                    if (!k) return std::nullopt;
                    key += *k;
                    // The separator keeps neighbouring values apart: "ab" with "c" and "a" with
                    // "bc" would otherwise run together into the same key.
                    key += '\x1f';
                }
                return key;
            };
            // The candidates are indexed by their joining values, so each combination looks up its
            // partners instead of going through the whole table.
            if (!joins.empty())
                for (std::size_t i : candidates)
                    if (auto k = keyOf(joins, [&](int f, const std::string&) -> const Value& { return recs[i][f]; }))
                        index[*k].push_back(i);
            std::vector<Solution> next;
            for (Solution& s : solutions) {
                // With no element in common there is nothing to join on, and the combination is
                // paired with all of the candidates.
                const std::vector<std::size_t>* matches = &candidates;
                if (!joins.empty()) {
                    auto k = keyOf(joins, [&](int, const std::string& e) -> const Value& { return s.elements[e]; });
                    auto it = k ? index.find(*k) : index.end();
                    if (it == index.end()) continue;
                    matches = &it->second;
                }
                for (std::size_t i : *matches) {
                    HOST_TRY(looked(have + building));
                    // A copy, since one combination can be extended by several records and each
                    // result needs its own elements.
                    Solution n{s.records, s.elements};
                    bool ok = true;
                    for (const auto& [field, element] : fresh) {
                        auto [it, inserted] = n.elements.emplace(element, recs[i][field]);
                        if (inserted) continue;
                        // One element twice in the row: both values equal, and
                        // a blank joins nothing, not even a blank.
                        auto had = elementKey(it->second, plan_.ignoreCase);
                        if (!had || had != elementKey(recs[i][field], plan_.ignoreCase)) ok = false;
                    }
                    if (!ok) continue;
                    // Appended in the order of the participants, so records[k] belongs to
                    // parts[k]; act and select rely on that.
                    n.records.push_back(i);
                    building += solutionBytes(n);
                    next.push_back(std::move(n));
                }
            }
            solutions = std::move(next);
            // The finished step's bytes become those held while the next is built, so the limits
            // see both lists as long as both exist.
            have = building;
            building = 0;
            for (const auto& b : fresh) bound.insert(b.second);
        }
        // Conditions that compare with elements, now that each has its value.
        std::vector<Solution> kept;
        // This can't be done inside the loop above, since a condition in an early row may name an
        // element that a later row binds.
        for (Solution& s : solutions) {
            bool ok = true;
            for (std::size_t k = 0; k < parts.size() && ok; ++k) {
                const auto& recs = data_.at(parts[k].block->table);
                for (const PlanCell& cell : parts[k].row->cells)
                    if (cell.refersToElements && !meets(recs[s.records[k]], cell, s.elements)) {
                        ok = false;
                        break;
                    }
            }
            if (ok) kept.push_back(std::move(s));
        }
        return kept;
    }

    // Calls `visit` for every choice of one selecting row per block in `blocks`.
    template <class F>
    Result<> eachChoice(const std::vector<int>& blocks, std::vector<Participant>& parts, std::size_t k, F& visit) {
        // Recurses one block at a time: blocks with 2 and 3 selecting rows give 6 visits. `parts`
        // may come in with a participant already in it, as a change row's own does, and that one
        // stays first in each choice.
        if (k == blocks.size()) return visit(parts);
        for (const PlanRow& r : plan_.blocks[blocks[k]].selects) {
            parts.push_back({&plan_.blocks[blocks[k]], &r});
            auto done = eachChoice(blocks, parts, k + 1, visit);
            // Taken off before the outcome is looked at, so `parts` is as the caller left it on
            // failure too.
            parts.pop_back();
            HOST_TRY(done);
        }
        return {};
    }

    // A new value of a change or insert row, checked against what its table
    // stores: a value that doesn't fit names its line and cell.
    Result<Value> valueOf(QueryTable& table, const NewValue& nv, const Elements& el, int line) const {
        static const Value none;
        // A constant needs no lookup, and an element without a value here is passed on as a blank;
        // newFieldValue picks between the constant and the element and makes the checks.
        auto it = nv.term.value ? el.end() : el.find(nv.term.element);
        return newFieldValue(table, nv, it == el.end() ? none : it->second, line);
    }

    // Each branch first finds all it will write and then writes, so a row doesn't meet its own
    // changes halfway. The first failure returns at once, and runQuery then doesn't reach its
    // commits.
    Result<> act(const PlanRow& row, QueryOutcome& out) {
        const PlanBlock& block = plan_.blocks[row.block];
        QueryTable* table = block.table;
        const data::Structure& s = table->structure();
        if (row.row->kind == RowKind::Insert) {
            std::vector<Elements> bindings;
            if (row.elements.empty()) {
                // A row of constants alone depends on no other table and is inserted once.
                bindings.emplace_back();
            } else {
                // One insert per distinct set of the values this row uses, whatever number of
                // combinations gave it: three orders of one customer insert that customer's name
                // once. The keys are made without ignoring case, so "Lee" and "LEE" make two
                // records.
                std::set<std::vector<std::optional<std::string>>> seen;
                std::vector<Participant> parts;
                auto visit = [&](std::vector<Participant>& ps) -> Result<> {
                    auto sols = solve(ps);
                    HOST_TRY(sols);
                    for (Solution& sol : *sols) {
                        std::vector<std::optional<std::string>> key;
                        for (const std::string& e : row.elements) key.push_back(elementKey(sol.elements[e], false));
                        // The elements are moved out here, after the key has been built from them.
                        if (seen.insert(key).second) bindings.push_back(std::move(sol.elements));
                    }
                    return {};
                };
                HOST_TRY(eachChoice(linkedBlocks(plan_, row, true), parts, 0, visit));
            }
            for (const Elements& el : bindings) {
                // Fields the row gives no new value stay as default Values.
                data::Record rec(s.fields.size());
                for (const NewValue& nv : row.newValues) {
                    auto v = valueOf(*table, nv, el, row.row->line);
                    HOST_TRY(v);
                    rec[nv.field] = std::move(v).value();
                }
                auto done = table->insert(rec);
                if (!done) return fail("line " + std::to_string(row.row->line) + ": " + done.reason(), done.kind());
                ++out.inserted;
            }
            changed(table);
            return {};
        }
        // Delete and change: the records of the row's own table that it meets.
        std::map<std::size_t, Elements> targets;
        std::vector<Participant> parts{{&block, &row}};
        auto visit = [&](std::vector<Participant>& ps) -> Result<> {
            auto sols = solve(ps);
            HOST_TRY(sols);
            // records[0] is the change row's own record, because its participant is put in `parts`
            // before the linked blocks are added.
            for (Solution& sol : *sols) targets.emplace(sol.records[0], std::move(sol.elements));
            return {};
        };
        HOST_TRY(eachChoice(linkedBlocks(plan_, row, false), parts, 0, visit));
        if (targets.empty()) return {};
        // Nothing has been written since solve, so this gives the very records that the positions
        // in `targets` count.
        auto rows = data(table);
        HOST_TRY(rows);
        for (const auto& [pos, el] : targets) {
            Result<> done;
            if (row.row->kind == RowKind::Delete) {
                done = table->remove(pos, (**rows)[pos]);
                if (done) ++out.deleted;
            } else {
                // Changed as a copy: update is given the record as it was read along with the new
                // one, and the new values are laid over the fields the row doesn't name.
                data::Record rec = (**rows)[pos];
                for (const NewValue& nv : row.newValues) {
                    auto v = valueOf(*table, nv, el, row.row->line);
                    HOST_TRY(v);
                    rec[nv.field] = std::move(v).value();
                }
                done = table->update(pos, rec, (**rows)[pos]);
                if (done) ++out.changed;
            }
            if (!done) return fail("line " + std::to_string(row.row->line) + ": " + done.reason(), done.kind());
        }
        changed(table);
        return {};
    }

    Result<> select(QueryOutcome& out) {
        std::vector<int> blocks;
        // Blocks without a selecting row take no part; `position` below turns a block's number in
        // the plan into its place among those that do.
        for (std::size_t b = 0; b < plan_.blocks.size(); ++b)
            if (!plan_.blocks[b].selects.empty()) blocks.push_back(static_cast<int>(b));
        if (blocks.empty()) return {};
        // Each combination once, whichever alternatives found it.
        std::size_t choices = 1;
        for (int b : blocks) choices *= plan_.blocks[b].selects.size();
        std::set<std::vector<std::size_t>> seen;
        std::vector<Solution> all;
        std::vector<Participant> parts;
        auto visit = [&](std::vector<Participant>& ps) -> Result<> {
            auto sols = solve(ps);
            HOST_TRY(sols);
            // With one choice of rows, solve builds each combination of positions once, so the set
            // of those seen and its memory can be spared.
            if (choices == 1 && all.empty()) {
                all = std::move(sols).value();
                for (const Solution& s : all) held_ += solutionBytes(s);
                return {};
            }
            // Alternatives can overlap: with one row asking for more than 10 and another for more
            // than 20, a record with 25 is found by both. Positions are compared, not values, so
            // two distinct records with equal contents both stay.
            for (Solution& s : *sols)
                if (seen.insert(s.records).second) {
                    held_ += solutionBytes(s) * 3 / 2;  // and its place among those seen
                    all.push_back(std::move(s));
                }
            return limits_ ? limits_->check(held_) : Result<>();
        };
        HOST_TRY(eachChoice(blocks, parts, 0, visit));
        auto position = [&](int block) {
            return static_cast<std::size_t>(std::find(blocks.begin(), blocks.end(), block) - blocks.begin());
        };
        if (plan_.columns.empty()) {  // no check mark: the first block's fields, in table order
            const PlanBlock& first = plan_.blocks[blocks[0]];
            // A set of positions gives the records in table order and each once, even when one was
            // joined to several records of other tables.
            std::set<std::size_t> found;
            for (const Solution& s : all) found.insert(s.records[0]);
            auto rows = data(first.table);
            HOST_TRY(rows);
            for (std::size_t i : found) {
                data::Record r;
                for (int f : first.fields) r.push_back((**rows)[i][f]);
                out.answer.push_back(std::move(r));
            }
            return {};
        }
        out.checked = true;
        for (const Column& c : plan_.columns) out.answerStructure.fields.push_back({c.name, c.type});
        std::vector<const std::vector<data::Record>*> tables;
        // at() finds them because solve has read the table of each block here, whether or not
        // anything was found. Nothing is read or dropped after this, so the pointers hold to the
        // end.
        for (int b : blocks) tables.push_back(&data_.at(plan_.blocks[b].table));
        auto fieldValue = [&](const Solution& s, const Column& c) -> const Value& {
            const std::size_t k = position(c.block);
            return (*tables[k])[s.records[k]][c.field];
        };
        // Counts the plain columns up to the first calculated one. The grouping, the sorting and
        // the accumulators' places all rest on the plain columns standing first.
        std::size_t nChecks = 0;
        while (nChecks < plan_.columns.size() && plan_.columns[nChecks].calc == Calc::None) ++nChecks;
        std::vector<data::Record> rows;
        if (nChecks == plan_.columns.size()) {
            rows.reserve(all.size());
            std::size_t built = 0;
            for (const Solution& s : all) {
                data::Record r;
                r.reserve(plan_.columns.size());
                for (const Column& c : plan_.columns) r.push_back(fieldValue(s, c));
                built += heldBytes(r);
                rows.push_back(std::move(r));
                // `built` is the step's own extra: the answer's rows stand in memory beside the
                // tables and combinations that held_ already counts.
                HOST_TRY(looked(built));
            }
        } else {
            rows = summarize(all, nChecks, fieldValue);
            for (std::size_t i = nChecks; i < plan_.columns.size(); ++i)
                if (plan_.columns[i].calc == Calc::Average)
                    out.answerStructure.fields[i].type.decimals = averageDecimals(all, plan_.columns[i], fieldValue);
        }
        // Orders by the checked columns alone, with a descending one turned round by its sign.
        // Case is told apart here whatever the query's setting, as it is in the group keys.
        auto less = [&](const data::Record& a, const data::Record& b) {
            for (std::size_t i = 0; i < nChecks; ++i) {
                int c = orderValues(a[i], b[i], false);
                if (plan_.columns[i].check == Check::CheckDescending) c = -c;
                if (c) return c < 0;
            }
            return false;
        };
        if (plan_.keepDuplicates) {
            // Stable, so rows equal in their checked columns keep the order in which they were
            // found.
            if (!std::is_sorted(rows.begin(), rows.end(), less)) std::stable_sort(rows.begin(), rows.end(), less);
        } else {
            // Sorted by every column (the checked ones first, as the answer
            // is ordered), equal rows stand together and are kept once.
            auto lessAll = [&](const data::Record& a, const data::Record& b) {
                // The checked columns decide first, with their directions; the calculated ones
                // break ties, ascending. Without them equal rows might not stand together, and
                // unique removes just neighbours.
                if (less(a, b)) return true;
                if (less(b, a)) return false;
                for (std::size_t i = nChecks; i < a.size(); ++i)
                    if (int c = orderValues(a[i], b[i], false)) return c < 0;
                return false;
            };
            auto same = [&](const data::Record& a, const data::Record& b) {
                for (std::size_t i = 0; i < a.size(); ++i)
                    if (orderValues(a[i], b[i], false) != 0 || a[i].kind() != b[i].kind()) return false;
                return true;
            };
            // Rows found in a table's key order often are in order already.
            if (!std::is_sorted(rows.begin(), rows.end(), lessAll)) std::sort(rows.begin(), rows.end(), lessAll);
            rows.erase(std::unique(rows.begin(), rows.end(), same), rows.end());
        }
        out.answer = std::move(rows);
        return {};
    }

    // An average shows two decimals more than the most any of its values
    // has (a field with set decimals: its own); the stored value keeps all
    // of its digits.
    template <class FieldValue>
    int averageDecimals(const std::vector<Solution>& all, const Column& c, FieldValue& fieldValue) {
        const data::FieldType& source = plan_.blocks[c.block].table->structure().fields[c.field].type;
        int most = source.decimals;
        // A negative number means the field has no set decimals, so the values are gone through:
        // with 1.5 and 2.25 the most is 2, and the average shows 4, as far as the host's maximum
        // allows.
        if (most < 0) {
            most = 0;
            for (const Solution& s : all) most = std::max(most, decimalsOf(fieldValue(s, c)));
        }
        return std::min(most + 2, data::kMaxShownDecimals);
    }

    template <class FieldValue>
    std::vector<data::Record> summarize(const std::vector<Solution>& all, std::size_t nChecks, FieldValue& fieldValue) {
        // One accumulator per calculated column and group, as saved queries
        // count: a sum over no numbers is 0, an empty text is blank, Min and
        // Max order under the query's case setting.
        std::vector<data::Accumulator> fresh;
        // The columns' empty accumulators are built once, as a pattern that each new group copies.
        // Column i has its accumulator at i - nChecks: after two checked columns, column 3 uses
        // accumulator 1.
        for (std::size_t i = nChecks; i < plan_.columns.size(); ++i) {
            data::Accumulator::Options o;
            o.minMax = plan_.columns[i].calc == Calc::Min || plan_.columns[i].calc == Calc::Max;
            o.zeroSum = true;
            o.emptyTextIsBlank = true;
            o.order = [ignoreCase = plan_.ignoreCase](const Value& a, const Value& b) { return orderValues(a, b, ignoreCase); };
            fresh.emplace_back(std::move(o));
        }
        std::map<std::vector<std::optional<std::string>>, std::pair<data::Record, std::vector<data::Accumulator>>> groups;
        // The map sorts its groups by key, which isn't the answer's order; this list keeps them as
        // they were first met.
        std::vector<std::vector<std::optional<std::string>>> order;
        // With no combinations no group is ever made, so the summary has no rows, even for a count
        // with no checked column.
        for (const Solution& s : all) {
            std::vector<std::optional<std::string>> key;
            data::Record head;
            for (std::size_t i = 0; i < nChecks; ++i) {
                const Value& v = fieldValue(s, plan_.columns[i]);
                // A blank's key is nullopt, which compares equal to itself here: blanks form one
                // group, although in a join a blank matches nothing.
                key.push_back(isBlankValue(v) ? std::nullopt : elementKey(v, false));
                head.push_back(v);
            }
            auto [it, isNew] = groups.try_emplace(key);
            if (isNew) {
                // The group shows the checked values of its first combination; the later ones have
                // equal keys.
                it->second.first = std::move(head);
                it->second.second = fresh;
                order.push_back(key);
            }
            for (std::size_t i = nChecks; i < plan_.columns.size(); ++i)
                it->second.second[i - nChecks].add(fieldValue(s, plan_.columns[i]));
        }
        std::vector<data::Record> rows;
        for (const auto& key : order) {
            auto& [head, accs] = groups.at(key);
            data::Record r = head;
            for (std::size_t i = nChecks; i < plan_.columns.size(); ++i) {
                const data::Accumulator& a = accs[i - nChecks];
                switch (plan_.columns[i].calc) {
                    case Calc::Sum: r.push_back(a.result(data::AggregateKind::Sum)); break;
                    case Calc::Count: r.push_back(a.result(data::AggregateKind::Count)); break;
                    case Calc::Average: r.push_back(a.result(data::AggregateKind::Avg)); break;
                    case Calc::Min: r.push_back(a.result(data::AggregateKind::Min)); break;
                    case Calc::Max: r.push_back(a.result(data::AggregateKind::Max)); break;
                    case Calc::None: r.push_back(Value()); break;
                }
            }
            rows.push_back(std::move(r));
        }
        return rows;
    }

private:
    // Counts one step of the run, asking the caller's limits every few
    // thousand, with the bytes the engine holds and `extra` the step's own.
    Result<> looked(std::size_t extra = 0) {
        // Without limits nothing is counted. Otherwise each 4096th step asks, which keeps the
        // check cheap inside the loops over records.
        if (!limits_ || ++steps_ % 4096) return {};
        return limits_->check(held_ + extra);
    }

    const Plan& plan_;
    const QueryLimits* limits_;
    std::size_t steps_ = 0;
    std::size_t held_ = 0;  // the tables read and the combinations found
    // What each table added to held_, so that changed() can take off the same amount.
    std::map<QueryTable*, std::size_t> tableBytes_;
    std::map<QueryTable*, std::vector<data::Record>> data_;
    std::map<QueryTable*, std::vector<int>> fields_;
    std::set<QueryTable*> writes_;
    // Filled by the constructor for tables with a single selecting row and no change rows; a table
    // without an entry is read with an empty list.
    std::map<QueryTable*, std::vector<QueryTable::Equality>> hints_;
};

}  // namespace

namespace {

// The tables the query's change rows write, each once.
std::vector<QueryTable*> writtenTables(const Plan& plan) {
    std::vector<QueryTable*> written;
    for (const PlanRow& r : plan.actions) {
        QueryTable* t = plan.blocks[r.block].table;
        if (std::find(written.begin(), written.end(), t) == written.end()) written.push_back(t);
    }
    return written;
}

}  // namespace

// The plan is offered to the server first, then to SQLite, and an empty optional from either means
// it didn't run the query. What is left is run here, with the written tables held and committed
// together at the end.
Result<QueryOutcome> runQuery(const QueryText& query, const QueryEnvironment& env) {
    auto plan = makePlan(query, env);
    HOST_TRY(plan);
    // Refused before anything runs, so a query that also changes tables leaves them as they were.
    if (!plan->columns.empty() && !env.noAnswer.empty()) return fail(env.noAnswer);
    if (auto ran = runOnServer(*plan, env)) return std::move(*ran);
    if (!env.inHost)
        if (auto ran = runInSqlite(*plan, env)) return std::move(*ran);
    const std::vector<QueryTable*> written = writtenTables(*plan);
    QueryOutcome out;
    auto run = [&]() -> Result<> {
        for (QueryTable* t : written) HOST_TRY(t->begin());
        if (streamsInOnePass(*plan)) {
            // Counted apart, because the selection's outcome replaces `out` as a whole and would
            // wipe the counts; they are copied in after it.
            QueryOutcome changes;
            for (const PlanRow& r : plan->actions) HOST_TRY(streamAction(*plan, r, env, changes));
            if (auto selected = runStreaming(*plan, env)) {
                HOST_TRY(*selected);
                out = std::move(*selected).value();
            }
            out.deleted = changes.deleted;
            out.inserted = changes.inserted;
            out.changed = changes.changed;
        } else {
            Engine engine(*plan, env.limits);
            for (const PlanRow& r : plan->actions) HOST_TRY(engine.act(r, out));
            HOST_TRY(engine.select(out));
            if (out.checked && env.answer) HOST_TRY(env.answer->write(out.answerStructure, out.answer));
        }
        // Commits come after the answer is built and written, so a failure in the selection
        // returns before any change is committed.
        for (QueryTable* t : written) HOST_TRY(t->commit());
        return {};
    };
    // Each written table kept from other programs' writes for the whole run.
    std::function<Result<>(std::size_t)> changing = [&](std::size_t i) -> Result<> {
        if (i == written.size()) return run();
        // Calls nest, one per written table: with two, the first holds its table while the second
        // holds its own and runs the query inside. With no written tables, changing(0) runs it
        // directly.
        return written[i]->whileChanging([&] { return changing(i + 1); });
    };
    HOST_TRY(changing(0));
    return out;
}

}  // namespace host::query
