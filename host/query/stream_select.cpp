// Streaming a checked query's selection (see stream_select.h): each choice
// of rows keeps its smaller tables' records and their combinations, hashed
// on the values the streamed table joins on; one pass of it does the rest.
#include "host/query/stream_select.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "host/data/aggregate.h"
#include "host/query/qbe_match.h"
#include "host/query/qbe_values.h"
#include "host/query/staged_answer.h"

namespace host::query {

namespace {

using namespace plan;

constexpr std::size_t kLimitsEvery = 4096;  // records between two looks at the limits
constexpr std::size_t kMostChoices = 64;    // choices of alternative rows taken in one pass
constexpr std::size_t kEntryBytes = 64;     // a hash entry's own bytes, beside its key

// One block's selecting row and what the evaluation keeps of its table.
struct Part {
    int block = 0;
    const PlanRow* row = nullptr;
    QueryTable* table = nullptr;
    std::vector<int> fields;   // the fields the query reads
    std::vector<int> slot;     // per structure field: its place among `fields`, or -1
    std::vector<Value> kept;   // the kept records, `fields.size()` values each
    std::vector<std::uint32_t> places;  // each kept record's place in its table
    std::size_t count = 0;

    const Value& value(std::size_t record, int field) const { return kept[record * fields.size() + slot[field]]; }
};

// Where an example element takes its value: the first part that binds it.
struct Site {
    std::size_t part = 0;
    int field = 0;
};

// Appends a value's element key (nullopt for a blank) to a hash key, each
// piece with its length so that no two lists give one key.
bool appendKey(std::string& key, const Value& v, bool ignoreCase) {
    auto k = elementKey(v, ignoreCase);
    if (!k) return false;
    key += std::to_string(k->size());
    key += ':';
    key += *k;
    return true;
}

void appendGroupKey(std::string& key, const Value& v) {
    if (!appendKey(key, v, false)) key += "-";  // blanks group together
}

// One choice of selecting rows (one per block) and what the evaluation
// keeps for it: its parts in block order, the elements' sites, the joins,
// and the combinations of the kept parts' records that meet them.
struct Choice {
    std::size_t rank = 0;  // its place among the choices, the first part's rows varying slowest
    std::vector<Part> parts;
    std::map<std::string, Site> sites;
    std::map<std::size_t, std::vector<std::pair<int, Site>>> joins, repeats;
    std::map<std::size_t, std::size_t> position;  // kept part -> its place in a combination
    std::vector<std::uint32_t> combos;
    std::size_t width = 0, nCombos = 0;
    // The combinations by the values the streamed table joins on (or all).
    std::unordered_map<std::string, std::vector<std::uint32_t>> index;
    std::vector<std::uint32_t> all;
};

class Stream {
public:
    Stream(const Plan& p, const QueryEnvironment& env) : plan_(p), env_(env) {}

    // `streamed`: the part (the same block in every choice) read last, once.
    Result<QueryOutcome> run(std::vector<Choice> choices, std::size_t streamed) {
        QueryOutcome out;
        found_ = plan_.columns.empty();
        out.checked = !found_;
        for (const Column& c : plan_.columns) out.answerStructure.fields.push_back({c.name, c.type});
        while (nChecks_ < plan_.columns.size() && plan_.columns[nChecks_].calc == Calc::None) ++nChecks_;
        std::unique_ptr<StagedAnswer> staged;
        if (!found_) {
            auto opened = StagedAnswer::open(plan_, out.answerStructure, env_.answer);
            HOST_TRY(opened);
            staged = std::move(opened).value();
            staged_ = staged.get();
        }
        HOST_TRY(prepare(std::move(choices), streamed));
        HOST_TRY(streamPast());
        if (found_) {
            for (auto& [place, record] : foundKept_) out.answer.push_back(std::move(record));
            if (!foundKept_.empty()) return out;
            out.answer = std::move(foundStreamed_);
            return out;
        }

        if (nChecks_ < plan_.columns.size()) HOST_TRY(writeGroups());
        auto rows = staged_->finish(env_.limits, held_);
        HOST_TRY(rows);
        out.answer = std::move(rows).value();
        return out;
    }

    // The records of the streamed part's table that its row meets, each once
    // in the table's order, with the elements of the first combination (in
    // the order of choices, then of the kept tables' records) that finds it.
    Result<> targets(std::vector<Choice> choices, std::size_t streamed, const StreamTarget& each) {
        target_ = &each;
        HOST_TRY(prepare(std::move(choices), streamed));
        return streamPast();
    }

    // Each distinct set of the elements' values, in the order the host's
    // evaluator first finds them (by choice, then by the records of the
    // parts in block order).
    Result<std::vector<std::vector<Value>>> bindings(std::vector<Choice> choices, std::size_t streamed,
                                                     const std::vector<std::string>& elements) {
        bindingNames_ = &elements;
        HOST_TRY(prepare(std::move(choices), streamed));
        HOST_TRY(streamPast());
        std::sort(bindings_.begin(), bindings_.end(), [](const Binding& a, const Binding& b) { return a.order < b.order; });
        std::vector<std::vector<Value>> out;
        out.reserve(bindings_.size());
        for (Binding& b : bindings_) out.push_back(std::move(b.values));
        return out;
    }

private:
    Result<> prepare(std::vector<Choice> choices, std::size_t streamed) {
        choices_ = std::move(choices);
        streamed_ = streamed;
        for (Choice& c : choices_) {
            std::vector<std::size_t> order;
            for (std::size_t k = 0; k < c.parts.size(); ++k)
                if (k != streamed_) order.push_back(k);
            order.push_back(streamed_);
            for (std::size_t k : order) bindSites(c, k);
            for (std::size_t k : order)
                if (k != streamed_) HOST_TRY(keep(c.parts[k]));
            HOST_TRY(joinKept(c, order));
            indexForStream(c);
        }
        return {};
    }

    // An element's site, and for each part the binds that join an earlier
    // site or repeat one of its own.
    static void bindSites(Choice& c, std::size_t k) {
        for (const auto& [field, element] : c.parts[k].row->binds) {
            auto it = c.sites.find(element);
            if (it == c.sites.end()) {
                c.sites.emplace(element, Site{k, field});
            } else if (it->second.part == k) {
                c.repeats[k].push_back({field, it->second});
            } else {
                c.joins[k].push_back({field, it->second});
            }
        }
    }

    // The caller's limits, asked every few thousand steps with the bytes
    // the evaluation holds (`extra`: a step's own, not yet in held_).
    Result<> limits(std::size_t n, std::size_t extra = 0) const {
        if (!env_.limits || n % kLimitsEvery) return {};
        return env_.limits->check(held_ + extra);
    }

    bool meetsPlainCells(const Part& p, const data::Record& r) const {
        for (const PlanCell& cell : p.row->cells)
            if (!cell.refersToElements && !meetsCell(r[cell.field], cell, plan_.ignoreCase, noElement)) return false;
        return true;
    }
    static const Value* noElement(const std::string&) { return nullptr; }

    // Reads a part's records that meet its own criteria, keeping the fields
    // it uses and each record's place in its table.
    Result<> keep(Part& p) {
        std::uint32_t seen = 0;
        return p.table->scan(p.fields, [&](const data::Record& r) -> Result<> {
            HOST_TRY(limits(++seen));
            if (!meetsPlainCells(p, r)) return {};
            for (int f : p.fields) {
                held_ += heldBytes(r[f]);
                p.kept.push_back(r[f]);
            }
            held_ += sizeof(std::uint32_t);
            p.places.push_back(seen);
            ++p.count;
            return {};
        });
    }

    // The combinations of kept records (one per kept part, in `order`) that
    // meet their joins: `width` record numbers each.
    Result<> joinKept(Choice& ch, const std::vector<std::size_t>& order) {
        std::vector<std::uint32_t> current;  // the one empty combination
        std::size_t n = 1;
        for (std::size_t i = 0; i + 1 < order.size(); ++i) {
            const std::size_t k = order[i];
            const Part& p = ch.parts[k];
            ch.position[k] = ch.width;
            std::unordered_map<std::string, std::vector<std::uint32_t>> index;
            std::size_t indexBytes = 0;
            const auto& joins = ch.joins[k];
            std::vector<std::uint32_t> all;
            for (std::size_t r = 0; r < p.count; ++r) {
                if (joins.empty()) {
                    all.push_back(static_cast<std::uint32_t>(r));
                    continue;
                }
                std::string key;
                bool ok = true;
                for (const auto& [field, site] : joins) ok = ok && appendKey(key, p.value(r, field), plan_.ignoreCase);
                if (ok) index[key].push_back(static_cast<std::uint32_t>(r));
                indexBytes += kEntryBytes + key.capacity();
            }
            held_ += indexBytes;
            std::vector<std::uint32_t> next;
            std::size_t m = 0;
            for (std::size_t c = 0; c < n; ++c) {
                const std::uint32_t* combo = current.data() + c * ch.width;
                const std::vector<std::uint32_t>* matches = &all;
                if (!joins.empty()) {
                    std::string key;
                    bool ok = true;
                    for (const auto& [field, site] : joins)
                        ok = ok && appendKey(key, siteValue(ch, site, combo, nullptr), plan_.ignoreCase);
                    auto it = ok ? index.find(key) : index.end();
                    if (it == index.end()) continue;
                    matches = &it->second;
                }
                for (std::uint32_t r : *matches) {
                    if (!repeatsMeet(ch, k, [&](int f) -> const Value& { return p.value(r, f); })) continue;
                    next.insert(next.end(), combo, combo + ch.width);
                    next.push_back(r);
                    HOST_TRY(limits(++m, next.capacity() * sizeof(std::uint32_t)));
                }
            }
            held_ -= indexBytes + current.capacity() * sizeof(std::uint32_t);
            held_ += next.capacity() * sizeof(std::uint32_t);
            current = std::move(next);
            n = m;
            ++ch.width;
        }
        ch.combos = std::move(current);
        ch.nCombos = n;
        return {};
    }

    void indexForStream(Choice& ch) const {
        const auto& joins = ch.joins[streamed_];
        for (std::size_t c = 0; c < ch.nCombos; ++c) {
            if (joins.empty()) {
                ch.all.push_back(static_cast<std::uint32_t>(c));
                continue;
            }
            std::string key;
            bool ok = true;
            for (const auto& [field, site] : joins)
                ok = ok && appendKey(key, siteValue(ch, site, ch.combos.data() + c * ch.width, nullptr), plan_.ignoreCase);
            if (ok) ch.index[key].push_back(static_cast<std::uint32_t>(c));
        }
    }

    // The value at an element's site, in a combination of kept records and
    // the streamed record (null while there is none).
    const Value& siteValue(const Choice& ch, const Site& s, const std::uint32_t* combo,
                           const data::Record* streamed) const {
        if (streamed && s.part == streamed_) return (*streamed)[s.field];
        return ch.parts[s.part].value(combo[ch.position.at(s.part)], s.field);
    }

    // One element twice in a part's row: both values equal, neither blank.
    template <class ValueOf>
    bool repeatsMeet(const Choice& ch, std::size_t k, ValueOf&& valueOf) const {
        auto it = ch.repeats.find(k);
        if (it == ch.repeats.end()) return true;
        for (const auto& [field, site] : it->second) {
            auto a = elementKey(valueOf(site.field), plan_.ignoreCase);
            if (!a || a != elementKey(valueOf(field), plan_.ignoreCase)) return false;
        }
        return true;
    }

    // One pass over the streamed table for every choice. A combination that
    // two choices find counts once: the kept records' places name it.
    Result<> streamPast() {
        std::vector<int> fields;
        for (const Choice& ch : choices_)
            for (int f : ch.parts[streamed_].fields)
                if (std::find(fields.begin(), fields.end(), f) == fields.end()) fields.push_back(f);
        std::unordered_set<std::string> found;
        std::size_t seen = 0;
        return choices_[0].parts[streamed_].table->scan(fields, [&](const data::Record& r) -> Result<> {
            HOST_TRY(limits(++seen));
            streamedPlace_ = seen;
            found.clear();
            for (const Choice& ch : choices_) {
                const Part& p = ch.parts[streamed_];
                if (!meetsPlainCells(p, r)) continue;
                if (!repeatsMeet(ch, streamed_, [&](int f) -> const Value& { return r[f]; })) continue;
                const std::vector<std::uint32_t>* matches = &ch.all;
                const auto& joins = ch.joins.at(streamed_);
                if (!joins.empty()) {
                    std::string key;
                    bool ok = true;
                    for (const auto& [field, site] : joins) ok = ok && appendKey(key, r[field], plan_.ignoreCase);
                    auto it = ok ? ch.index.find(key) : ch.index.end();
                    if (it == ch.index.end()) continue;
                    matches = &it->second;
                }
                for (std::uint32_t c : *matches) {
                    const std::uint32_t* combo = ch.combos.data() + std::size_t(c) * ch.width;
                    if (choices_.size() > 1) {
                        std::string name;
                        for (std::size_t k = 0; k < ch.parts.size(); ++k)
                            if (k != streamed_) name += std::to_string(ch.parts[k].places[combo[ch.position.at(k)]]) + ",";
                        if (!found.insert(std::move(name)).second) continue;
                    }
                    HOST_TRY(combination(ch, combo, r));
                }
            }
            return {};
        });
    }

    // A combination that met every join: its criteria that compare with
    // elements, then its row of the answer (or its group's sums).
    Result<> combination(const Choice& ch, const std::uint32_t* combo, const data::Record& streamed) {
        auto element = [&](const std::string& e) -> const Value* {
            auto it = ch.sites.find(e);
            return it == ch.sites.end() ? nullptr : &siteValue(ch, it->second, combo, &streamed);
        };
        auto fieldValue = [&](std::size_t k, int field) -> const Value& {
            return k == streamed_ ? streamed[field] : ch.parts[k].value(combo[ch.position.at(k)], field);
        };
        for (std::size_t k = 0; k < ch.parts.size(); ++k)
            for (const PlanCell& cell : ch.parts[k].row->cells)
                if (cell.refersToElements && !meetsCell(fieldValue(k, cell.field), cell, plan_.ignoreCase, element))
                    return {};
        if (target_) {
            if (lastTarget_ == streamedPlace_) return {};
            lastTarget_ = streamedPlace_;
            return (*target_)(streamedPlace_ - 1, streamed, element);
        }
        if (bindingNames_) {
            std::string key;
            Binding b;
            for (const std::string& e : *bindingNames_) {
                const Value* v = element(e);
                b.values.push_back(v ? *v : Value());
                appendGroupKey(key, b.values.back());
            }
            b.order.push_back(ch.rank);
            for (std::size_t k = 0; k < ch.parts.size(); ++k)
                b.order.push_back(k == streamed_ ? streamedPlace_ : ch.parts[k].places[combo[ch.position.at(k)]]);
            auto [it, fresh] = bindingOf_.try_emplace(std::move(key), bindings_.size());
            if (fresh)
                bindings_.push_back(std::move(b));
            else if (b.order < bindings_[it->second].order)
                bindings_[it->second] = std::move(b);
            return {};
        }
        if (found_) {
            // The first selecting block's fields of its record, once each.
            const PlanBlock& first = plan_.blocks[ch.parts[0].block];
            data::Record r;
            if (streamed_ == 0) {
                if (!foundStreamed_.empty() && lastFound_ == streamedPlace_) return {};
                lastFound_ = streamedPlace_;
                for (int f : first.fields) r.push_back(streamed[f]);
                foundStreamed_.push_back(std::move(r));
                return {};
            }
            const std::size_t kept = combo[ch.position.at(0)];
            auto [it, fresh] = foundKept_.try_emplace(ch.parts[0].places[kept]);
            if (fresh)
                for (int f : first.fields) it->second.push_back(ch.parts[0].value(kept, f));
            return {};
        }
        auto columnValue = [&](const Column& c) -> const Value& { return fieldValue(partOf.at(c.block), c.field); };
        if (nChecks_ == plan_.columns.size()) {
            row_.clear();
            for (const Column& c : plan_.columns) row_.push_back(columnValue(c));
            return staged_->add(row_);
        }
        std::string key;
        for (std::size_t i = 0; i < nChecks_; ++i) appendGroupKey(key, columnValue(plan_.columns[i]));
        auto [it, fresh] = groupOf_.try_emplace(std::move(key), groups_.size());
        if (fresh) {
            held_ += kEntryBytes + it->first.capacity() + sizeof(Group) +
                     (plan_.columns.size() - nChecks_) * sizeof(data::Accumulator);
            for (std::size_t i = 0; i < nChecks_; ++i) held_ += heldBytes(columnValue(plan_.columns[i]));
            Group g;
            for (std::size_t i = 0; i < nChecks_; ++i) g.head.push_back(columnValue(plan_.columns[i]));
            for (std::size_t i = nChecks_; i < plan_.columns.size(); ++i) {
                data::Accumulator::Options o;
                o.minMax = plan_.columns[i].calc == Calc::Min || plan_.columns[i].calc == Calc::Max;
                o.zeroSum = true;
                o.emptyTextIsBlank = true;
                o.order = [ignoreCase = plan_.ignoreCase](const Value& a, const Value& b) {
                    return orderValues(a, b, ignoreCase);
                };
                g.sums.emplace_back(std::move(o));
            }
            groups_.push_back(std::move(g));
        }
        Group& g = groups_[it->second];
        for (std::size_t i = nChecks_; i < plan_.columns.size(); ++i) g.sums[i - nChecks_].add(columnValue(plan_.columns[i]));
        return {};
    }

    Result<> writeGroups() {
        for (Group& g : groups_) {
            data::Record r = std::move(g.head);
            for (std::size_t i = nChecks_; i < plan_.columns.size(); ++i) {
                const data::Accumulator& a = g.sums[i - nChecks_];
                switch (plan_.columns[i].calc) {
                    case Calc::Sum: r.push_back(a.result(data::AggregateKind::Sum)); break;
                    case Calc::Count: r.push_back(a.result(data::AggregateKind::Count)); break;
                    case Calc::Average: r.push_back(a.result(data::AggregateKind::Avg)); break;
                    case Calc::Min: r.push_back(a.result(data::AggregateKind::Min)); break;
                    case Calc::Max: r.push_back(a.result(data::AggregateKind::Max)); break;
                    case Calc::None: r.emplace_back(); break;
                }
            }
            HOST_TRY(staged_->add(r));
        }
        return {};
    }

    struct Group {
        data::Record head;
        std::vector<data::Accumulator> sums;
    };

public:
    std::map<int, std::size_t> partOf;  // block -> part, alike in every choice

private:
    const Plan& plan_;
    const QueryEnvironment& env_;
    std::vector<Choice> choices_;
    std::size_t streamed_ = 0;
    std::size_t nChecks_ = 0;
    StagedAnswer* staged_ = nullptr;
    data::Record row_;
    // Without check marks: the records of the first selecting block found,
    // by their place in its table (kept) or as streamed.
    bool found_ = false;
    std::size_t streamedPlace_ = 0, lastFound_ = 0;
    std::map<std::uint32_t, data::Record> foundKept_;
    std::vector<data::Record> foundStreamed_;
    // For a change: the visit of each target, and the last one's place.
    const StreamTarget* target_ = nullptr;
    std::size_t lastTarget_ = 0;
    // For an insert: the elements, and each distinct set of their values
    // with the first place it was found at.
    struct Binding {
        std::vector<std::size_t> order;
        std::vector<Value> values;
    };
    const std::vector<std::string>* bindingNames_ = nullptr;
    std::unordered_map<std::string, std::size_t> bindingOf_;
    std::vector<Binding> bindings_;
    std::unordered_map<std::string, std::size_t> groupOf_;
    std::vector<Group> groups_;
    std::size_t held_ = 0;  // the kept records, their combinations and indexes, the groups
};

}  // namespace

namespace {

// A part of the choices: a block with one row of its own (an action row) or
// any of its selecting rows; `allFields`: its records are read whole.
struct PartSpec {
    int block = 0;
    const PlanRow* fixed = nullptr;
    bool allFields = false;
};

std::size_t choiceCount(const Plan& plan, const std::vector<PartSpec>& specs) {
    std::size_t n = 1;
    for (const PartSpec& s : specs) {
        if (!s.fixed) n *= plan.blocks[s.block].selects.size();
        if (n > kMostChoices) return n;
    }
    return n;
}

// Every choice of rows for the parts, in rank order.
std::vector<Choice> makeChoices(const Plan& plan, const std::vector<PartSpec>& specs) {
    const std::size_t nChoices = choiceCount(plan, specs);
    std::vector<Choice> choices;
    for (std::size_t n = 0; n < nChoices; ++n) {
        Choice ch;
        ch.rank = n;
        ch.parts.resize(specs.size());
        std::size_t rest = n;
        for (std::size_t k = specs.size(); k-- > 0;) {
            const PartSpec& spec = specs[k];
            const PlanBlock& block = plan.blocks[spec.block];
            Part& p = ch.parts[k];
            p.block = spec.block;
            if (spec.fixed) {
                p.row = spec.fixed;
            } else {
                p.row = &block.selects[rest % block.selects.size()];
                rest /= block.selects.size();
            }
            p.table = block.table;
            auto use = [&](int f) {
                if (std::find(p.fields.begin(), p.fields.end(), f) == p.fields.end()) p.fields.push_back(f);
            };
            if (spec.allFields)
                for (std::size_t f = 0; f < block.table->structure().fields.size(); ++f) use(static_cast<int>(f));
            for (const auto& [field, element] : p.row->binds) use(field);
            for (const PlanCell& cell : p.row->cells) use(cell.field);
            for (const Column& c : plan.columns)
                if (c.block == spec.block) use(c.field);
            if (plan.columns.empty() && k == 0 && !spec.fixed)
                for (int f : block.fields) use(f);
            p.slot.assign(block.table->structure().fields.size(), -1);
            for (std::size_t i = 0; i < p.fields.size(); ++i) p.slot[p.fields[i]] = static_cast<int>(i);
        }
        choices.push_back(std::move(ch));
    }
    return choices;
}

// The part that streams: the largest table's.
std::size_t largest(const Plan& plan, const std::vector<PartSpec>& specs) {
    std::size_t streamed = 0;
    for (std::size_t k = 1; k < specs.size(); ++k)
        if (plan.blocks[specs[k].block].table->sizeHint() > plan.blocks[specs[streamed].block].table->sizeHint())
            streamed = k;
    return streamed;
}

std::vector<PartSpec> selectingParts(const Plan& plan) {
    std::vector<PartSpec> specs;
    for (std::size_t b = 0; b < plan.blocks.size(); ++b)
        if (!plan.blocks[b].selects.empty()) specs.push_back({static_cast<int>(b), nullptr, false});
    return specs;
}

std::vector<PartSpec> actionParts(const Plan& plan, const PlanRow& row) {
    std::vector<PartSpec> specs;
    if (row.row->kind != RowKind::Insert) specs.push_back({row.block, &row, true});
    for (int b : linkedBlocks(plan, row, row.row->kind == RowKind::Insert)) specs.push_back({b, nullptr, false});
    return specs;
}

}  // namespace

bool streamsInOnePass(const plan::Plan& plan) {
    if (choiceCount(plan, selectingParts(plan)) > kMostChoices) return false;
    for (const PlanRow& row : plan.actions)
        if (choiceCount(plan, actionParts(plan, row)) > kMostChoices) return false;
    return true;
}

std::optional<Result<QueryOutcome>> runStreaming(const plan::Plan& plan, const QueryEnvironment& env) {
    const std::vector<PartSpec> specs = selectingParts(plan);
    if (specs.empty() || choiceCount(plan, specs) > kMostChoices) return std::nullopt;
    Stream stream(plan, env);
    for (std::size_t k = 0; k < specs.size(); ++k) stream.partOf[specs[k].block] = k;
    return stream.run(makeChoices(plan, specs), largest(plan, specs));
}

Result<> streamTargets(const plan::Plan& plan, const plan::PlanRow& row, const QueryEnvironment& env,
                       const StreamTarget& each) {
    Stream stream(plan, env);
    return stream.targets(makeChoices(plan, actionParts(plan, row)), 0, each);
}

Result<std::vector<std::vector<Value>>> streamBindings(const plan::Plan& plan, const plan::PlanRow& row,
                                                       const QueryEnvironment& env, const std::vector<std::string>& elements) {
    const std::vector<PartSpec> specs = actionParts(plan, row);
    Stream stream(plan, env);
    return stream.bindings(makeChoices(plan, specs), largest(plan, specs), elements);
}

}  // namespace host::query
