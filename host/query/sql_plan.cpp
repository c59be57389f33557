// Saying a bound query's selection in SQL (see sql_plan.h). Every piece is
// worded so that it gives 0 or 1, never NULL, so that "not" keeps the
// host's meaning: a blank meets "not 5", where SQL's NOT of NULL would not.
#include "host/query/sql_plan.h"

#include <algorithm>

#include "host/core/text.h"
#include "host/data/table_file.h"
#include "host/query/qbe_values.h"

namespace host::query {

namespace {

using namespace plan;

// What a field's values compare with: numbers of every width are one kind.
enum class Kind { Text, Number, Date, Time, Logical, Other };

Kind kindOf(const data::FieldType& t) {
    switch (t.code) {
        case 'A': return Kind::Text;
        case 'N':
        case 'S':
        case 'I': return Kind::Number;
        case 'D': return Kind::Date;
        case 'T': return Kind::Time;
        case 'L': return Kind::Logical;
        default: return Kind::Other;
    }
}

struct Expr {
    std::string sql;
    Kind kind = Kind::Other;
};

const char* opText(Op op) {
    switch (op) {
        case Op::Eq: return " = ";
        case Op::Ne: return " <> ";
        case Op::Lt: return " < ";
        case Op::Le: return " <= ";
        case Op::Gt: return " > ";
        case Op::Ge: return " >= ";
        default: return nullptr;
    }
}

std::string joined(const std::vector<std::string>& parts, const char* sep, const char* none) {
    if (parts.empty()) return none;
    std::string s;
    for (std::size_t i = 0; i < parts.size(); ++i) s += (i ? sep : "") + parts[i];
    return parts.size() == 1 ? s : "(" + s + ")";
}

class Compiler {
public:
    Compiler(const Plan& p, const std::map<const QueryTable*, SqlSource>& sources, const SqlDialect& d)
        : plan_(p), sources_(sources), d_(d), yes_(d.truth(true)), no_(d.truth(false)) {}

    Result<SqlSelect> compile() {
        std::vector<int> blocks;
        for (std::size_t b = 0; b < plan_.blocks.size(); ++b)
            if (!plan_.blocks[b].selects.empty()) blocks.push_back(static_cast<int>(b));
        std::size_t choices = 1;
        for (int b : blocks) {
            choices *= plan_.blocks[b].selects.size();
            if (choices > kMostChoices) return fail("too many alternatives for one statement");
        }
        std::size_t nChecks = 0;
        while (nChecks < plan_.columns.size() && plan_.columns[nChecks].calc == Calc::None) ++nChecks;
        const bool calcs = nChecks < plan_.columns.size();

        // Several choices of rows are one union of the record combinations
        // they find, each combination once (named by its records).
        std::vector<std::pair<int, int>> needed;  // (block, field) the answer reads
        for (const Column& c : plan_.columns)
            if (std::find(needed.begin(), needed.end(), std::pair{c.block, c.field}) == needed.end())
                needed.emplace_back(c.block, c.field);
        const bool united = choices > 1;
        std::string from;
        if (united) {
            std::vector<std::string> selects;
            std::vector<const PlanRow*> rows;
            HOST_TRY(eachChoice(blocks, rows, [&]() -> Result<> {
                std::string outputs;
                for (int b : blocks) {
                    const SqlSource& s = sources_.at(plan_.blocks[b].table);
                    for (std::size_t i = 0; i < s.identity.size(); ++i)
                        outputs += alias(b) + "." + s.identity[i] + " AS k" + std::to_string(b) + "_" + std::to_string(i) + ", ";
                }
                for (std::size_t k = 0; k < needed.size(); ++k)
                    outputs += column(needed[k].first, needed[k].second).sql + " AS v" + std::to_string(k) +
                               (k + 1 < needed.size() ? ", " : "");
                auto where = choiceWhere(blocks, rows);
                HOST_TRY(where);
                selects.push_back("SELECT " + outputs + " FROM " + tables(blocks) + " WHERE " + *where);
                return {};
            }));
            std::string all;
            for (std::size_t i = 0; i < selects.size(); ++i) all += (i ? " UNION " : "") + selects[i];
            from = "(" + all + ") AS u";
        }
        auto ref = [&](int block, int field) -> Expr {
            if (!united) return column(block, field);
            auto at = std::find(needed.begin(), needed.end(), std::pair{block, field}) - needed.begin();
            return {"u.v" + std::to_string(at), kindOf(fieldType(block, field))};
        };

        std::vector<std::string> outputs, groups;
        for (std::size_t i = 0; i < plan_.columns.size(); ++i) {
            const Column& c = plan_.columns[i];
            const Expr x = ref(c.block, c.field);
            if (x.kind == Kind::Other) return fail("a field of a kind SQL doesn't compare as the host does");
            std::string out;
            switch (c.calc) {
                case Calc::None:
                    out = valueOf(x);
                    groups.push_back(out);
                    break;
                case Calc::Sum: out = d_.sum(x.sql); break;
                case Calc::Average: out = d_.average(x.sql); break;
                case Calc::Count: out = "COUNT(" + valueOf(x) + ")"; break;
                case Calc::Min:
                case Calc::Max:
                    // Under the case setting the host keeps the first of equal texts.
                    if (x.kind == Kind::Text && plan_.ignoreCase) return fail("min or max of text ignoring case");
                    out = x.kind == Kind::Text ? d_.textExtreme(valueOf(x), c.calc == Calc::Max)
                                               : std::string(c.calc == Calc::Min ? "MIN(" : "MAX(") + x.sql + ")";
                    break;
            }
            outputs.push_back(out + " AS a" + std::to_string(i));
        }
        std::string select = "SELECT " + std::string(!calcs && !plan_.keepDuplicates ? "DISTINCT " : "");
        for (std::size_t i = 0; i < outputs.size(); ++i) select += (i ? ", " : "") + outputs[i];
        if (united) {
            select += " FROM " + from;
        } else {
            std::vector<const PlanRow*> rows;
            for (int b : blocks) rows.push_back(&plan_.blocks[b].selects[0]);
            auto where = choiceWhere(blocks, rows);
            HOST_TRY(where);
            select += " FROM " + tables(blocks) + " WHERE " + *where;
        }
        if (calcs && !groups.empty()) {
            select += " GROUP BY ";
            for (std::size_t i = 0; i < groups.size(); ++i) select += (i ? ", " : "") + groups[i];
        }
        if (calcs && groups.empty()) select += " HAVING COUNT(*) > 0";  // no combination, no row

        SqlSelect out;
        out.order = answerOrder(plan_, d_);
        out.select = std::move(select);
        out.params = std::move(params_);
        out.nColumns = static_cast<int>(plan_.columns.size());
        return out;
    }

    Result<SqlSelect> change(const PlanRow& row) {
        const RowKind kind = row.row->kind;
        const QueryTable* table = plan_.blocks[row.block].table;
        const SqlSource& src = sources_.at(table);
        const data::Structure& s = table->structure();
        if (kind == RowKind::Insert) return insert(row, src, s);
        std::string sets;
        for (const NewValue& nv : row.newValues) {
            if (!nv.term.value) return fail("a new value from an example element");
            const Value& v = *nv.term.value;
            const data::FieldDef& f = s.fields[nv.field];
            if (src.key[nv.field] && isBlankValue(v) && f.type.code != 'A') return fail("a blank key");
            const std::string p = bind(d_.stored(f.type, v, src.key[nv.field]));
            sets += (sets.empty() ? "" : ", ") + src.columns[nv.field] + " = " + p;
            if (!src.sortKeys[nv.field].empty()) sets += ", " + src.sortKeys[nv.field] + " = " + d_.folded(p);
        }
        // The records it acts on: those the row and one choice of the linked
        // blocks' selecting rows meet together.
        std::vector<int> blocks{row.block};
        for (int b : linkedBlocks(plan_, row, false)) blocks.push_back(b);
        std::size_t choices = 1;
        for (std::size_t i = 1; i < blocks.size(); ++i) {
            choices *= plan_.blocks[blocks[i]].selects.size();
            if (choices > kMostChoices) return fail("too many alternatives for one statement");
        }
        std::string ids;
        for (std::size_t i = 0; i < src.identity.size(); ++i) ids += (i ? ", " : "") + alias(row.block) + "." + src.identity[i];
        std::vector<std::string> selects;
        std::vector<const PlanRow*> rows{&row};
        HOST_TRY(eachChoice(blocks, rows, [&]() -> Result<> {
            auto where = choiceWhere(blocks, rows);
            HOST_TRY(where);
            selects.push_back("SELECT " + ids + " FROM " + tables(blocks) + " WHERE " + *where);
            return {};
        }));
        std::string targets;
        for (std::size_t i = 0; i < selects.size(); ++i) targets += (i ? " UNION " : "") + selects[i];
        std::string named;
        for (std::size_t i = 0; i < src.identity.size(); ++i) named += (i ? ", " : "") + src.identity[i];
        if (src.identity.size() > 1) named = "(" + named + ")";
        SqlSelect out;
        out.select = (kind == RowKind::Delete ? "DELETE FROM " + d_.records(src.name)
                                              : "UPDATE " + d_.records(src.name) + " SET " + sets) +
                     " WHERE " + named + " IN (" + targets + ")";
        out.params = std::move(params_);
        return out;
    }

private:
    static constexpr std::size_t kMostChoices = 64;

    // An insert row of constants: one record, at the end of an unkeyed table.
    Result<SqlSelect> insert(const PlanRow& row, const SqlSource& src, const data::Structure& s) {
        if (!row.elements.empty()) return fail("an insert of example elements' values");
        std::vector<const Value*> values(s.fields.size(), nullptr);
        for (const NewValue& nv : row.newValues) values[nv.field] = &*nv.term.value;
        static const Value blankValue;
        std::string columns, params, keys, keyParams;
        for (std::size_t f = 0; f < s.fields.size(); ++f) {
            const Value& v = values[f] ? *values[f] : blankValue;
            if (src.key[f] && isBlankValue(v) && s.fields[f].type.code != 'A') return fail("a blank key");
            const std::string p = bind(d_.stored(s.fields[f].type, v, src.key[f]));
            columns += (f ? ", " : "") + src.columns[f];
            params += (f ? ", " : "") + p;
            if (!src.sortKeys[f].empty()) {
                keys += ", " + src.sortKeys[f];
                keyParams += ", " + d_.folded(p);
            }
        }
        SqlSelect out;
        const bool unkeyed = src.identity.size() == 1 && src.identity[0] == "rowid";
        out.select = "INSERT INTO " + d_.records(src.name) + "(" + columns + keys + (unkeyed ? ", seq" : "") +
                     ") VALUES(" + params + keyParams +
                     (unkeyed ? ", (SELECT coalesce(max(seq), 0) + " + std::to_string(data::tablefile::kSeqGap) +
                                    " FROM " + d_.records(src.name) + ")"
                              : std::string()) +
                     ")";
        out.params = std::move(params_);
        return out;
    }

    template <class F>
    Result<> eachChoice(const std::vector<int>& blocks, std::vector<const PlanRow*>& rows, F&& visit) {
        if (rows.size() == blocks.size()) return visit();
        for (const PlanRow& r : plan_.blocks[blocks[rows.size()]].selects) {
            rows.push_back(&r);
            auto done = eachChoice(blocks, rows, visit);
            rows.pop_back();
            HOST_TRY(done);
        }
        return {};
    }

    std::string alias(int block) const { return "t" + std::to_string(block); }

    std::string tables(const std::vector<int>& blocks) const {
        std::string s;
        for (int b : blocks)
            s += (s.empty() ? "" : ", ") + d_.records(sources_.at(plan_.blocks[b].table).name) + " AS " + alias(b);
        return s;
    }

    const data::FieldType& fieldType(int block, int field) const {
        return plan_.blocks[block].table->structure().fields[field].type;
    }

    Expr column(int block, int field) const {
        const SqlSource& s = sources_.at(plan_.blocks[block].table);
        return {alias(block) + "." + s.columns[field], kindOf(fieldType(block, field))};
    }

    // A field's value as the answer holds it: an empty text is blank.
    static std::string valueOf(const Expr& x) { return x.kind == Kind::Text ? "NULLIF(" + x.sql + ", '')" : x.sql; }

    static std::string blank(const Expr& x) {
        return x.kind == Kind::Text ? "(" + x.sql + " IS NULL OR " + x.sql + " = '')" : "(" + x.sql + " IS NULL)";
    }

    std::string bind(data::StoredValue v) {
        params_.push_back(std::move(v));
        return d_.param(static_cast<int>(params_.size()));
    }

    // Two non-blank values compared as the host compares them.
    std::string compare(const Expr& x, Op op, const std::string& y, bool yIsText) const {
        if (x.kind == Kind::Text && plan_.ignoreCase) return d_.folded(x.sql) + opText(op) + (yIsText ? d_.folded(y) : y);
        if (x.kind == Kind::Text && op != Op::Eq && op != Op::Ne)
            return d_.hostOrdered(x.sql) + opText(op) + d_.hostOrdered(y);
        return x.sql + opText(op) + y;
    }

    Result<std::string> condition(const Cond& c, const Expr& x, const data::FieldType& type,
                                  const std::map<std::string, Expr>& elements) {
        std::string r;
        if (x.kind == Kind::Other) return fail("a field of a kind SQL doesn't compare as the host does");
        if (c.op == Op::Blank) {
            r = blank(x);
        } else if (c.op == Op::Like) {
            if (x.kind != Kind::Text) return fail("like on a field that is not text");
            r = "(NOT " + blank(x) + " AND " + d_.like(x.sql, bind(data::StoredValue::ofText(c.pattern)), plan_.ignoreCase) +
                ")";
        } else if (c.term.value) {
            const Value& v = *c.term.value;
            if (isBlankValue(v)) {
                r = c.op == Op::Eq ? blank(x) : c.op == Op::Ne ? "(NOT " + blank(x) + ")" : no_;
            } else {
                data::StoredValue stored;
                if (x.kind == Kind::Text) {
                    if (!v.isString()) return fail("a text compared with a value of another kind");
                    stored = data::StoredValue::ofText(plan_.ignoreCase ? foldCase(v.asString()) : v.asString());
                } else {
                    stored = d_.stored(type, v, false);
                    if (stored.type == SQLITE_NULL) return fail("a constant SQL can't hold");
                }
                r = "(NOT " + blank(x) + " AND " + compare(x, c.op, bind(std::move(stored)), false) + ")";
            }
        } else {
            auto it = elements.find(c.term.element);
            if (it == elements.end()) {
                r = no_;  // the element has no value in these rows
            } else {
                const Expr& y = it->second;
                const std::string whenBlank =
                    c.op == Op::Eq ? blank(x) : c.op == Op::Ne ? "(NOT " + blank(x) + ")" : no_;
                const bool alike = x.kind == y.kind;
                r = "(CASE WHEN " + blank(y) + " THEN " + whenBlank + " WHEN " + blank(x) + " THEN " + no_ + " ELSE " +
                    (alike ? "(" + compare(x, c.op, y.sql, true) + ")" : no_) + " END)";
            }
        }
        return c.negated ? "(NOT " + r + ")" : r;
    }

    // The joins and criteria of one choice of rows, one per block.
    Result<std::string> choiceWhere(const std::vector<int>& blocks, const std::vector<const PlanRow*>& rows) {
        std::vector<std::string> all;
        std::map<std::string, Expr> elements;
        for (std::size_t k = 0; k < blocks.size(); ++k)
            for (const auto& [field, element] : rows[k]->binds) {
                Expr x = column(blocks[k], field);
                if (x.kind == Kind::Other) return fail("a join on a field of a kind SQL doesn't compare as the host does");
                auto [it, fresh] = elements.emplace(element, x);
                if (fresh) continue;
                // A blank joins nothing; values of kinds that don't compare never join.
                const Expr& a = it->second;
                if (a.kind != x.kind) {
                    all.push_back(no_);
                } else if (x.kind == Kind::Text) {
                    // Folded on both sides, no index serves the join: the host's
                    // evaluator hashes it instead.
                    if (plan_.ignoreCase) return fail("a join of texts ignoring case");
                    all.push_back("(" + a.sql + " = " + x.sql + " AND " + a.sql + " <> '')");
                } else {
                    all.push_back(a.sql + " = " + x.sql);
                }
            }
        for (std::size_t k = 0; k < blocks.size(); ++k)
            for (const PlanCell& cell : rows[k]->cells) {
                const Expr x = column(blocks[k], cell.field);
                std::vector<std::string> alternatives;
                for (const auto& alt : cell.alternatives) {
                    std::vector<std::string> conds;
                    for (const Cond& c : alt) {
                        auto sql = condition(c, x, fieldType(blocks[k], cell.field), elements);
                        HOST_TRY(sql);
                        conds.push_back(std::move(sql).value());
                    }
                    alternatives.push_back(joined(conds, " AND ", yes_.c_str()));
                }
                if (!alternatives.empty()) all.push_back(joined(alternatives, " OR ", yes_.c_str()));
            }
        return joined(all, " AND ", yes_.c_str());
    }

    const Plan& plan_;
    const std::map<const QueryTable*, SqlSource>& sources_;
    const SqlDialect& d_;
    const std::string yes_, no_;  // a condition that always holds, one that never does
    std::vector<data::StoredValue> params_;
};

}  // namespace

std::string answerOrder(const plan::Plan& plan, const SqlDialect& dialect) {
    std::string order;
    for (std::size_t i = 0; i < plan.columns.size(); ++i) {
        const Column& c = plan.columns[i];
        const std::string a = "a" + std::to_string(i);
        order += (i ? ", " : "") + (c.type.code == 'A' ? dialect.hostOrdered(a) : a);
        if (c.check == Check::CheckDescending) order += " DESC";
    }
    return order;
}

Result<SqlSelect> changeSql(const plan::Plan& plan, const plan::PlanRow& row,
                            const std::map<const QueryTable*, SqlSource>& sources, const SqlDialect& dialect) {
    return Compiler(plan, sources, dialect).change(row);
}

Result<SqlSelect> selectionSql(const plan::Plan& plan, const std::map<const QueryTable*, SqlSource>& sources,
                               const SqlDialect& dialect) {
    if (plan.columns.empty()) return fail("the query has no check mark");
    return Compiler(plan, sources, dialect).compile();
}

}  // namespace host::query
