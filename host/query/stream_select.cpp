// Streaming a checked query's selection (see stream_select.h).
#include "host/query/stream_select.h"

#include <algorithm>
#include <unordered_map>

#include "host/data/aggregate.h"
#include "host/query/qbe_match.h"
#include "host/query/qbe_values.h"
#include "host/query/staged_answer.h"

namespace host::query {

namespace {

using namespace plan;

constexpr std::size_t kLimitsEvery = 4096;  // records between two looks at the limits

// One block's selecting row and what the evaluation keeps of its table.
struct Part {
    int block = 0;
    const PlanRow* row = nullptr;
    QueryTable* table = nullptr;
    std::vector<int> fields;   // the fields the query reads
    std::vector<int> slot;     // per structure field: its place among `fields`, or -1
    std::vector<Value> kept;   // the kept records, `fields.size()` values each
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

class Stream {
public:
    Stream(const Plan& p, const QueryEnvironment& env) : plan_(p), env_(env) {}

    Result<QueryOutcome> run(std::vector<Part> parts) {
        parts_ = std::move(parts);
        QueryOutcome out;
        out.checked = true;
        for (const Column& c : plan_.columns) out.answerStructure.fields.push_back({c.name, c.type});
        nChecks_ = 0;
        while (nChecks_ < plan_.columns.size() && plan_.columns[nChecks_].calc == Calc::None) ++nChecks_;
        auto staged = StagedAnswer::open(plan_, out.answerStructure, env_.answer);
        HOST_TRY(staged);
        staged_ = staged->get();

        // The largest table streams; the others are kept, in block order.
        std::size_t streamed = 0;
        for (std::size_t k = 1; k < parts_.size(); ++k)
            if (parts_[k].table->sizeHint() > parts_[streamed].table->sizeHint()) streamed = k;
        std::vector<std::size_t> order;
        for (std::size_t k = 0; k < parts_.size(); ++k)
            if (k != streamed) order.push_back(k);
        order.push_back(streamed);
        for (std::size_t k : order) bindSites(k);

        for (std::size_t k : order)
            if (k != streamed) HOST_TRY(keep(parts_[k]));
        HOST_TRY(joinKept(order));
        HOST_TRY(streamPast(streamed));

        if (nChecks_ < plan_.columns.size()) HOST_TRY(writeGroups());
        auto rows = staged_->finish();
        HOST_TRY(rows);
        out.answer = std::move(rows).value();
        return out;
    }

private:
    // Each element's site, and for each part the binds that join an earlier
    // site or repeat one of its own.
    void bindSites(std::size_t k) {
        for (const auto& [field, element] : parts_[k].row->binds) {
            auto it = sites_.find(element);
            if (it == sites_.end()) {
                sites_.emplace(element, Site{k, field});
            } else if (it->second.part == k) {
                repeats_[k].push_back({field, it->second});
            } else {
                joins_[k].push_back({field, it->second});
            }
        }
    }

    Result<> limits(std::size_t n) const {
        if (!env_.limits || n % kLimitsEvery) return {};
        return env_.limits->check();
    }

    bool meetsPlainCells(const Part& p, const data::Record& r) const {
        for (const PlanCell& cell : p.row->cells)
            if (!cell.refersToElements && !meetsCell(r[cell.field], cell, plan_.ignoreCase, noElement)) return false;
        return true;
    }
    static const Value* noElement(const std::string&) { return nullptr; }

    // Reads a part's records that meet its own criteria, keeping the fields it uses.
    Result<> keep(Part& p) {
        std::size_t seen = 0;
        return p.table->scan(p.fields, [&](const data::Record& r) -> Result<> {
            HOST_TRY(limits(++seen));
            if (!meetsPlainCells(p, r)) return {};
            for (int f : p.fields) p.kept.push_back(r[f]);
            ++p.count;
            return {};
        });
    }

    // The combinations of kept records (one per kept part, in `order`) that
    // meet their joins: `width` record numbers each.
    Result<> joinKept(const std::vector<std::size_t>& order) {
        combos_.clear();
        width_ = 0;
        std::vector<std::uint32_t> current{};  // the one empty combination
        std::size_t n = 1;
        for (std::size_t i = 0; i + 1 < order.size(); ++i) {
            const std::size_t k = order[i];
            const Part& p = parts_[k];
            position_[k] = width_;
            std::unordered_map<std::string, std::vector<std::uint32_t>> index;
            const auto& joins = joins_[k];
            if (!joins.empty())
                for (std::size_t r = 0; r < p.count; ++r) {
                    std::string key;
                    bool ok = true;
                    for (const auto& [field, site] : joins) ok = ok && appendKey(key, p.value(r, field), plan_.ignoreCase);
                    if (ok) index[key].push_back(static_cast<std::uint32_t>(r));
                }
            std::vector<std::uint32_t> next;
            std::size_t m = 0;
            std::vector<std::uint32_t> all;
            if (joins.empty())
                for (std::size_t r = 0; r < p.count; ++r) all.push_back(static_cast<std::uint32_t>(r));
            for (std::size_t c = 0; c < n; ++c) {
                const std::uint32_t* combo = current.data() + c * width_;
                const std::vector<std::uint32_t>* matches = &all;
                if (!joins.empty()) {
                    std::string key;
                    bool ok = true;
                    for (const auto& [field, site] : joins) ok = ok && appendKey(key, siteValue(site, combo, nullptr), plan_.ignoreCase);
                    auto it = ok ? index.find(key) : index.end();
                    if (it == index.end()) continue;
                    matches = &it->second;
                }
                for (std::uint32_t r : *matches) {
                    if (!repeatsMeet(k, [&](int f) -> const Value& { return p.value(r, f); })) continue;
                    next.insert(next.end(), combo, combo + width_);
                    next.push_back(r);
                    ++m;
                    HOST_TRY(limits(m));
                }
            }
            current = std::move(next);
            n = m;
            ++width_;
        }
        combos_ = std::move(current);
        nCombos_ = n;
        return {};
    }

    // The value at an element's site, in a combination of kept records and
    // the streamed record (null while there is none).
    const Value& siteValue(const Site& s, const std::uint32_t* combo, const data::Record* streamed) const {
        if (streamed && s.part == streamedPart_) return (*streamed)[s.field];
        return parts_[s.part].value(combo[position_.at(s.part)], s.field);
    }

    // One element twice in a part's row: both values equal, neither blank.
    template <class ValueOf>
    bool repeatsMeet(std::size_t k, ValueOf&& valueOf) const {
        auto it = repeats_.find(k);
        if (it == repeats_.end()) return true;
        for (const auto& [field, site] : it->second) {
            auto a = elementKey(valueOf(site.field), plan_.ignoreCase);
            if (!a || a != elementKey(valueOf(field), plan_.ignoreCase)) return false;
        }
        return true;
    }

    Result<> streamPast(std::size_t k) {
        streamedPart_ = k;
        Part& p = parts_[k];
        const auto& joins = joins_[k];
        // The kept combinations by the values the streamed table joins on.
        std::unordered_map<std::string, std::vector<std::uint32_t>> index;
        if (!joins.empty())
            for (std::size_t c = 0; c < nCombos_; ++c) {
                std::string key;
                bool ok = true;
                for (const auto& [field, site] : joins)
                    ok = ok && appendKey(key, siteValue(site, combos_.data() + c * width_, nullptr), plan_.ignoreCase);
                if (ok) index[key].push_back(static_cast<std::uint32_t>(c));
            }
        std::vector<std::uint32_t> all;
        if (joins.empty())
            for (std::size_t c = 0; c < nCombos_; ++c) all.push_back(static_cast<std::uint32_t>(c));
        std::size_t seen = 0;
        return p.table->scan(p.fields, [&](const data::Record& r) -> Result<> {
            HOST_TRY(limits(++seen));
            if (!meetsPlainCells(p, r)) return {};
            if (!repeatsMeet(k, [&](int f) -> const Value& { return r[f]; })) return {};
            const std::vector<std::uint32_t>* matches = &all;
            if (!joins.empty()) {
                std::string key;
                for (const auto& [field, site] : joins)
                    if (!appendKey(key, r[field], plan_.ignoreCase)) return {};
                auto it = index.find(key);
                if (it == index.end()) return {};
                matches = &it->second;
            }
            for (std::uint32_t c : *matches) HOST_TRY(combination(combos_.data() + std::size_t(c) * width_, r));
            return {};
        });
    }

    // A combination that met every join: its criteria that compare with
    // elements, then its row of the answer (or its group's sums).
    Result<> combination(const std::uint32_t* combo, const data::Record& streamed) {
        auto element = [&](const std::string& e) -> const Value* {
            auto it = sites_.find(e);
            return it == sites_.end() ? nullptr : &siteValue(it->second, combo, &streamed);
        };
        auto fieldValue = [&](std::size_t k, int field) -> const Value& {
            return k == streamedPart_ ? streamed[field] : parts_[k].value(combo[position_.at(k)], field);
        };
        for (std::size_t k = 0; k < parts_.size(); ++k)
            for (const PlanCell& cell : parts_[k].row->cells)
                if (cell.refersToElements && !meetsCell(fieldValue(k, cell.field), cell, plan_.ignoreCase, element))
                    return {};
        auto columnValue = [&](const Column& c) -> const Value& { return fieldValue(partOf_.at(c.block), c.field); };
        if (nChecks_ == plan_.columns.size()) {
            row_.clear();
            for (const Column& c : plan_.columns) row_.push_back(columnValue(c));
            return staged_->add(row_);
        }
        std::string key;
        for (std::size_t i = 0; i < nChecks_; ++i) appendGroupKey(key, columnValue(plan_.columns[i]));
        auto [it, fresh] = groupOf_.try_emplace(std::move(key), groups_.size());
        if (fresh) {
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
    std::map<int, std::size_t> partOf_;  // block -> part

private:
    const Plan& plan_;
    const QueryEnvironment& env_;
    std::vector<Part> parts_;
    std::map<std::string, Site> sites_;
    std::map<std::size_t, std::vector<std::pair<int, Site>>> joins_, repeats_;
    std::map<std::size_t, std::size_t> position_;  // kept part -> its place in a combination
    std::vector<std::uint32_t> combos_;
    std::size_t width_ = 0, nCombos_ = 0;
    std::size_t streamedPart_ = 0;
    std::size_t nChecks_ = 0;
    StagedAnswer* staged_ = nullptr;
    data::Record row_;
    std::unordered_map<std::string, std::size_t> groupOf_;
    std::vector<Group> groups_;
};

}  // namespace

std::optional<Result<QueryOutcome>> runStreaming(const plan::Plan& plan, const QueryEnvironment& env) {
    if (plan.columns.empty() || !plan.actions.empty()) return std::nullopt;
    std::vector<Part> parts;
    Stream stream(plan, env);
    for (std::size_t b = 0; b < plan.blocks.size(); ++b) {
        const PlanBlock& block = plan.blocks[b];
        if (block.selects.empty()) continue;
        if (block.selects.size() > 1) return std::nullopt;
        Part p;
        p.block = static_cast<int>(b);
        p.row = &block.selects[0];
        p.table = block.table;
        auto use = [&](int f) {
            if (std::find(p.fields.begin(), p.fields.end(), f) == p.fields.end()) p.fields.push_back(f);
        };
        for (const auto& [field, element] : p.row->binds) use(field);
        for (const PlanCell& cell : p.row->cells) use(cell.field);
        for (const Column& c : plan.columns)
            if (c.block == p.block) use(c.field);
        p.slot.assign(block.table->structure().fields.size(), -1);
        for (std::size_t i = 0; i < p.fields.size(); ++i) p.slot[p.fields[i]] = static_cast<int>(i);
        stream.partOf_[p.block] = parts.size();
        parts.push_back(std::move(p));
    }
    if (parts.empty()) return std::nullopt;
    return stream.run(std::move(parts));
}

}  // namespace host::query
