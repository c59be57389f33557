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

// A piece of SQL with what is needed to compare it: the kind picks the wording of a comparison,
// and the code tells the host how to read the value when it converts it.
struct Expr {
    std::string sql;
    Kind kind = Kind::Other;
    char code = 0;  // the field's type code
};

// Gives nullptr for Blank and Like, which have no operator. condition() handles both before it
// reaches compare(), which appends this text to a string and so must not get a null.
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

// Two or more parts are put in parentheses, so that an OR list can stand inside an AND list: a and
// b with " OR " give (a OR b), while a alone stays a. An empty list gives `none`, which the caller
// picks to suit the operator.
std::string joined(const std::vector<std::string>& parts, const char* sep, const char* none) {
    if (parts.empty()) return none;
    std::string s;
    for (std::size_t i = 0; i < parts.size(); ++i) s += (i ? sep : "") + parts[i];
    return parts.size() == 1 ? s : "(" + s + ")";
}

// Makes one statement for one plan. Parameters and host conversions pile up in params_ and
// hostValues_ while the text is built and are moved out with the result, so an object serves a
// single call of compile(), change() or found(). The plan, sources and dialect are held by
// reference and must outlive it.
class Compiler {
public:
    Compiler(const Plan& p, const std::map<const QueryTable*, SqlSource>& sources, const SqlDialect& d)
        : plan_(p), sources_(sources), d_(d), yes_(d.truth(true)), no_(d.truth(false)) {}

    // Builds the select of the checked and calculated columns. With one choice of rows it reads
    // the tables directly; with several it reads them through a UNION named u, and ref() hides the
    // difference from the code that makes the output columns.
    Result<SqlSelect> compile() {
        // A block without selecting rows takes no part in the join; listing its table would
        // multiply the combinations.
        std::vector<int> blocks;
        for (std::size_t b = 0; b < plan_.blocks.size(); ++b)
            if (!plan_.blocks[b].selects.empty()) blocks.push_back(static_cast<int>(b));
        // The number of choices is the product of the blocks' selecting rows: 3 rows in one block
        // and 4 in another make 12. It is tested after each factor, so that it stops before it can
        // grow far past the limit.
        std::size_t choices = 1;
        for (int b : blocks) {
            choices *= plan_.blocks[b].selects.size();
            if (choices > kMostChoices) return fail("too many alternatives for one statement");
        }
        // Counts the plain columns up to the first calculated one. Only whether it stops short of
        // the end matters: then the select has aggregates and needs grouping.
        std::size_t nChecks = 0;
        while (nChecks < plan_.columns.size() && plan_.columns[nChecks].calc == Calc::None) ++nChecks;
        const bool calcs = nChecks < plan_.columns.size();

        // Several choices of rows are one union of the record combinations
        // they find, each combination once (named by its records).
        std::vector<std::pair<int, int>> needed;  // (block, field) the answer reads
        // A field that is both checked and summed is read once. Its place in this list is the
        // number in its name v<k> inside the union.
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
                    // The identity columns k<block>_<i> keep two different records with equal
                    // values apart in the UNION, while a record combination found by two choices
                    // still collapses into one. Without them sums and counts would lose records.
                    for (std::size_t i = 0; i < s.identity.size(); ++i)
                        outputs += alias(b) + "." + s.identity[i] + " AS k" + std::to_string(b) + "_" + std::to_string(i) + ", ";
                }
                for (std::size_t k = 0; k < needed.size(); ++k)
                    outputs += column(needed[k].first, needed[k].second).sql + " AS v" + std::to_string(k) +
                               (k + 1 < needed.size() ? ", " : "");
                // choiceWhere binds fresh parameters for each choice, and their numbers run on
                // through the whole union.
                auto where = choiceWhere(blocks, rows);
                HOST_TRY(where);
                selects.push_back("SELECT " + outputs + " FROM " + tables(blocks) + " WHERE " + *where);
                return {};
            }));
            std::string all;
            for (std::size_t i = 0; i < selects.size(); ++i) all += (i ? " UNION " : "") + selects[i];
            from = "(" + all + ") AS u";
        }
        // Gives the column itself, or its v<k> in the union. Kind and code are still taken from
        // the field, since the union's output has only a name. The search can't miss: `needed` was
        // filled from the same columns that are looked up here.
        auto ref = [&](int block, int field) -> Expr {
            if (!united) return column(block, field);
            auto at = std::find(needed.begin(), needed.end(), std::pair{block, field}) - needed.begin();
            return {"u.v" + std::to_string(at), kindOf(fieldType(block, field)), fieldType(block, field).code};
        };

        std::vector<std::string> outputs, groups;
        for (std::size_t i = 0; i < plan_.columns.size(); ++i) {
            const Column& c = plan_.columns[i];
            const Expr x = ref(c.block, c.field);
            if (x.kind == Kind::Other) return fail("a field of a kind SQL doesn't compare as the host does");
            std::string out;
            switch (c.calc) {
                case Calc::None:
                    // A blank text may be stored as NULL or as ''. valueOf turns both into NULL,
                    // so that they make one group or one distinct row.
                    out = valueOf(x);
                    groups.push_back(out);
                    break;
                case Calc::Sum: out = d_.sum(x.sql); break;
                case Calc::Average: out = d_.average(x.sql); break;
                // COUNT skips NULL, so turning '' into NULL keeps blank texts out of the count.
                case Calc::Count: out = "COUNT(" + valueOf(x) + ")"; break;
                case Calc::Min:
                case Calc::Max:
                    // Under the case setting the host keeps the first of equal texts.
                    if (x.kind == Kind::Text && plan_.ignoreCase) return fail("min or max of text ignoring case");
                    // Without valueOf an empty text would be the least of its group. As NULL it is
                    // passed over by the aggregate.
                    out = x.kind == Kind::Text ? d_.textExtreme(valueOf(x), c.calc == Calc::Max)
                                               : std::string(c.calc == Calc::Min ? "MIN(" : "MAX(") + x.sql + ")";
                    break;
            }
            outputs.push_back(out + " AS a" + std::to_string(i));
        }
        // With calculations the GROUP BY already gives one row for each set of checked values, so
        // DISTINCT is used only for plain columns.
        std::string select = "SELECT " + std::string(!calcs && !plan_.keepDuplicates ? "DISTINCT " : "");
        for (std::size_t i = 0; i < outputs.size(); ++i) select += (i ? ", " : "") + outputs[i];
        if (united) {
            select += " FROM " + from;
        } else {
            // A product of 1 means that each listed block has exactly one selecting row, so
            // selects[0] is the whole choice.
            std::vector<const PlanRow*> rows;
            for (int b : blocks) rows.push_back(&plan_.blocks[b].selects[0]);
            auto where = choiceWhere(blocks, rows);
            HOST_TRY(where);
            select += " FROM " + tables(blocks) + " WHERE " + *where;
        }
        if (calcs && !groups.empty()) {
            select += " GROUP BY ";
            // The grouping repeats the output expressions, so rows are grouped by the value shown,
            // with '' and NULL together.
            for (std::size_t i = 0; i < groups.size(); ++i) select += (i ? ", " : "") + groups[i];
        }
        // An aggregate without GROUP BY gives one row even when nothing matches, such as a sum of
        // 0. HAVING drops that row.
        if (calcs && groups.empty()) select += " HAVING COUNT(*) > 0";  // no combination, no row

        SqlSelect out;
        // The order is handed over apart from the select because it is written over the output
        // names a0, a1 and so on, and belongs outside the select that defines them.
        out.order = answerOrder(plan_, d_);
        out.select = std::move(select);
        out.params = std::move(params_);
        out.nColumns = static_cast<int>(plan_.columns.size());
        return out;
    }

    // Makes the UPDATE or DELETE of a row, and leaves an insert to insert(). New values come three
    // ways: constants are bound, elements bound in this row read the changed record, and other
    // elements read the linked blocks through a subselect. The WHERE clause tests whether a record
    // has at least one matching combination.
    Result<SqlSelect> change(const PlanRow& row) {
        const RowKind kind = row.row->kind;
        QueryTable* table = plan_.blocks[row.block].table;
        const SqlSource& src = sources_.at(table);
        const data::Structure& s = table->structure();
        if (kind == RowKind::Insert) return insert(row, src, s);
        std::vector<std::string> sets;
        std::vector<const NewValue*> fromElements;
        for (const NewValue& nv : row.newValues) {
            if (!nv.term.value) {
                fromElements.push_back(&nv);
                continue;
            }
            const Value& v = *nv.term.value;
            const data::FieldDef& f = s.fields[nv.field];
            // A blank in a key field that isn't alpha is refused. A blank alpha key goes through,
            // since the dialect binds it as ''.
            if (src.key[nv.field] && isBlankValue(v) && f.type.code != 'A') return fail("a blank key");
            // The parameter's text is kept because the sort key below is folded from the same
            // parameter, so field and sort key can't drift apart.
            const std::string p = bind(d_.stored(f.type, v, src.key[nv.field]));
            sets.push_back(src.columns[nv.field] + " = " + p);
            if (!src.sortKeys[nv.field].empty()) sets.push_back(src.sortKeys[nv.field] + " = " + d_.folded(p));
        }
        // The records it acts on: those the row and one choice of the linked
        // blocks' selecting rows meet together.
        std::vector<int> blocks{row.block};
        // The row's own block stays first. The loop over choices below relies on it: `rows` starts
        // with this row already chosen for blocks[0].
        for (int b : linkedBlocks(plan_, row, false)) blocks.push_back(b);
        const std::vector<int> others(blocks.begin() + 1, blocks.end());
        HOST_TRY(fewChoices(others));
        // Elements the row binds itself take their values from the record
        // changed; the others from the first combination that finds it.
        std::map<std::string, int> own;
        // emplace keeps the first field when the row binds an element twice. The WHERE clause
        // makes the two fields equal, so either would do.
        for (const auto& [field, element] : row.binds) own.emplace(element, field);
        std::vector<const NewValue*> linked;
        for (const NewValue* nv : fromElements) {
            auto it = own.find(nv->term.element);
            if (it != own.end()) {
                // The right side of a SET reads the record as it was before the update, so an
                // element's value isn't disturbed by other fields set in the same statement.
                const Expr x = column(row.block, it->second);
                HOST_TRY(setFromHost(sets, src, *nv, row, x.sql, kindText(x.code)));
            } else if (others.empty()) {
                HOST_TRY(setFromHost(sets, src, *nv, row, "NULL", kindText(0)));  // no linked row gives it a value
            } else {
                linked.push_back(nv);
            }
        }
        // Values read from the changed table itself would be read as the
        // statement changes it: the host's evaluator takes those.
        if (!linked.empty())
            for (int b : others)
                if (plan_.blocks[b].table == table) return fail("a new value read from the table it changes");
        // One entry per choice of the linked rows: `meets` has the test for the WHERE clause,
        // `values` the select that finds the new values.
        std::vector<std::string> meets, values;
        // Since one row is filled in beforehand, eachChoice varies the linked blocks only. With no
        // linked blocks it visits exactly once.
        std::vector<const PlanRow*> rows{&row};
        int choice = 0;
        // Each choice overwrites the sites. After the loop they are those of the last choice,
        // which is why they are used there only when there was a single choice.
        std::map<std::string, Expr> sites;
        std::string where;  // of the last choice
        HOST_TRY(eachChoice(blocks, rows, [&]() -> Result<> {
            auto w = choiceWhere(blocks, rows, &sites);
            HOST_TRY(w);
            where = std::move(w).value();
            // EXISTS refers to the changed record by its alias from outside the subselect. A
            // record met by several combinations is still changed or deleted once, which a plain
            // join wouldn't ensure.
            meets.push_back(others.empty() ? where : "EXISTS (SELECT 1 FROM " + tables(others) + " WHERE " + where + ")");
            if (linked.empty()) return {};
            // z numbers the choices from 0, so that combinations of an earlier choice sort before
            // those of a later one.
            std::string outputs = std::to_string(choice++) + " AS z" + orderOutputs(others);
            for (std::size_t k = 0; k < linked.size(); ++k) outputs += siteOutputs(sites, linked[k]->term.element, k);
            values.push_back("SELECT " + outputs + " FROM " + tables(others) + " WHERE " + where);
            return {};
        }));
        // The short form needs proof that at most one record can join: one choice, one linked
        // block, and its whole key bound to elements of the changed record. No ordering or LIMIT
        // is then needed.
        bool direct = !linked.empty() && values.size() == 1 && others.size() == 1 && byWholeKey(others[0], own);
        // A field with a sort key needs its new value twice, and only the longer form below gives
        // that value a name to fold.
        for (const NewValue* nv : linked) direct = direct && src.sortKeys[nv->field].empty();
        if (direct) {
            // One linked record at most: its values are made straight from it.
            std::string columns, made;
            for (std::size_t k = 0; k < linked.size(); ++k) {
                const NewValue& nv = *linked[k];
                auto it = sites.find(nv.term.element);
                // hostValue() registers a conversion, so it must run once for a value; only one
                // branch of the choice is evaluated. An element without a site is converted from
                // NULL.
                const std::string hv = it == sites.end() ? d_.hostValue(hostValue(nv, row), "NULL", kindText(0))
                                                         : d_.hostValue(hostValue(nv, row), it->second.sql, kindText(it->second.code));
                if (hv.empty()) return fail("a new value the host makes");
                columns += (k ? ", " : "") + src.columns[nv.field];
                made += (k ? ", " : "") + hv;
            }
            // Assigning a list of columns from one subselect sets them together, all from the same
            // linked record. The WHERE clause of the update lets through only records for which
            // that linked record exists.
            sets.push_back("(" + columns + ") = (SELECT " + made + " FROM " + tables(others) + " WHERE " + where + ")");
            // Emptying the list skips the general form below, which would otherwise set the same
            // fields again.
            linked.clear();
        }
        if (!linked.empty()) {
            // One row: the first combination's values, made by the host only then.
            std::string columns, inner, outer;
            // Set when a field has a sort key. The made values are then wrapped in an outer
            // select, where x<k> can be named both for the field and for its folded key, with the
            // conversion written once.
            bool folds = false;
            for (std::size_t k = 0; k < linked.size(); ++k) {
                const NewValue& nv = *linked[k];
                const std::string x = "x" + std::to_string(k);
                // v<k> and s<k> are the value and type code that siteOutputs puts out for the k-th
                // linked value, so both loops must count over `linked` in the same way.
                const std::string hv = d_.hostValue(hostValue(nv, row), "v" + std::to_string(k), "s" + std::to_string(k));
                if (hv.empty()) return fail("a new value the host makes");
                inner += (k ? ", " : "") + hv + " AS " + x;
                columns += (k ? ", " : "") + src.columns[nv.field];
                outer += (k ? ", " : "") + x;
                if (!src.sortKeys[nv.field].empty()) {
                    columns += ", " + src.sortKeys[nv.field];
                    outer += ", " + d_.folded(x);
                    folds = true;
                }
            }
            // The first combination: of one choice in the tables' order, of
            // several the first choice's first. OFFSET keeps SQLite from
            // merging this query into the one that makes the values (which
            // would make one per candidate).
            std::string choosing;
            if (values.size() == 1) {
                // orderNames begins with a comma and a space, as in ", o1_0, o1_1"; substr(2) cuts
                // them off after ORDER BY. In the other branch they follow z and are wanted.
                const std::string order = orderNames(others);
                choosing = values[0] + (order.empty() ? "" : " ORDER BY " + order.substr(2));
            } else {
                std::string all;
                for (std::size_t i = 0; i < values.size(); ++i) all += (i ? " UNION ALL " : "") + values[i];
                // The selects can be joined with UNION ALL because they run over the same blocks
                // and the same linked values, and so have the same columns in the same order.
                choosing = "SELECT * FROM (" + all + ") ORDER BY z" + orderNames(others);
            }
            const std::string made = "SELECT " + inner + " FROM (" + choosing + " LIMIT 1 OFFSET 0)";
            sets.push_back("(" + columns + ") = (" + (!folds ? made : "SELECT " + outer + " FROM (" + made + ")") +
                           ")");
        }
        // An update needs at least one assignment to be a statement at all. A delete has no such
        // need.
        if (kind == RowKind::Change && sets.empty()) return fail("a change row without new values");
        std::string setList;
        for (std::size_t i = 0; i < sets.size(); ++i) setList += (i ? ", " : "") + sets[i];
        SqlSelect out;
        // The alias t<block> on the target is what the conditions in `meets` use to refer to the
        // record. The tests are joined by OR: a record is taken when any choice finds it.
        out.select = (kind == RowKind::Delete ? "DELETE FROM " + d_.records(src.name) + " AS " + alias(row.block)
                                              : "UPDATE " + d_.records(src.name) + " AS " + alias(row.block) + " SET " + setList) +
                     " WHERE " + joined(meets, " OR ", no_.c_str());
        out.params = std::move(params_);
        out.hostValues = std::move(hostValues_);
        return out;
    }

    // A query without check marks: its first selecting block's fields of
    // each record a choice of rows finds.
    Result<SqlSelect> found() {
        // Only the first of these blocks gives output columns; the rest only decide, through
        // EXISTS, whether its records are found.
        std::vector<int> blocks;
        for (std::size_t b = 0; b < plan_.blocks.size(); ++b)
            if (!plan_.blocks[b].selects.empty()) blocks.push_back(static_cast<int>(b));
        if (blocks.empty()) return fail("the query selects nothing");
        HOST_TRY(fewChoices(blocks));
        const int first = blocks[0];
        const std::vector<int> others(blocks.begin() + 1, blocks.end());
        std::vector<std::string> meets;
        std::vector<const PlanRow*> rows;
        HOST_TRY(eachChoice(blocks, rows, [&]() -> Result<> {
            auto where = choiceWhere(blocks, rows);
            HOST_TRY(where);
            // A record of the first block that meets many linked records, or several choices,
            // comes out once because it is tested and not joined.
            meets.push_back(others.empty() ? *where : "EXISTS (SELECT 1 FROM " + tables(others) + " WHERE " + *where + ")");
            return {};
        }));
        const PlanBlock& b = plan_.blocks[first];
        std::string outputs;
        // The columns are put out as stored, without valueOf, so an empty text stays ''.
        for (std::size_t i = 0; i < b.fields.size(); ++i)
            outputs += (i ? ", " : "") + column(first, b.fields[i]).sql + " AS a" + std::to_string(i);
        std::string order;
        // orderOf falls back to the identity columns, so the records come in a settled order even
        // for a source that names no order.
        for (const std::string& c : orderOf(first)) order += (order.empty() ? "" : ", ") + alias(first) + "." + c;
        SqlSelect out;
        out.select = "SELECT " + outputs + " FROM " + tables({first}) + " WHERE " + joined(meets, " OR ", no_.c_str()) +
                     " ORDER BY " + order;
        out.nColumns = static_cast<int>(b.fields.size());
        out.params = std::move(params_);
        return out;
    }

private:
    // Each choice adds a whole select or EXISTS to the statement, so its text grows with the
    // product of the rows. Six blocks of two rows make 64 and pass; a seventh makes 128 and is
    // refused.
    static constexpr std::size_t kMostChoices = 64;

    // An insert row: one record of constants, or one for each distinct set
    // of values its elements take, in the order they are first found; at
    // the end of an unkeyed table.
    Result<SqlSelect> insert(const PlanRow& row, const SqlSource& src, const data::Structure& s) {
        // The place of an element in this list gives the number in v<k>, s<k> and g<k> throughout
        // the statement.
        std::vector<std::string> names;  // the elements, once each
        for (const std::string& e : row.elements)
            if (std::find(names.begin(), names.end(), e) == names.end()) names.push_back(e);
        // One slot for each field of the table. A field the row doesn't mention stays null here
        // and is written as a blank, so the blank key test below covers it too.
        std::vector<const NewValue*> values(s.fields.size(), nullptr);
        for (const NewValue& nv : row.newValues) values[nv.field] = &nv;
        static const Value blankValue;
        std::string columns, made, keys, folded;
        for (std::size_t f = 0; f < s.fields.size(); ++f) {
            const NewValue* nv = values[f];
            std::string x;
            if (nv && !nv->term.value) {
                // This relies on row.elements naming the elements that the new values use. One
                // left out would get a number for which no select puts out a column.
                const auto k = static_cast<std::size_t>(std::find(names.begin(), names.end(), nv->term.element) - names.begin());
                x = d_.hostValue(hostValue(*nv, row), "v" + std::to_string(k), "s" + std::to_string(k));
                if (x.empty()) return fail("a new value the host makes");
            } else {
                const Value& v = nv ? *nv->term.value : blankValue;
                if (src.key[f] && isBlankValue(v) && s.fields[f].type.code != 'A') return fail("a blank key");
                x = bind(d_.stored(s.fields[f].type, v, src.key[f]));
            }
            columns += (f ? ", " : "") + src.columns[f];
            // The names x<f> are given only when a select makes the values, so that its outer
            // level can use them. In a VALUES list an alias isn't allowed.
            made += (f ? ", " : "") + x + (names.empty() ? "" : " AS x" + std::to_string(f));
            // The key column and its folded value are added together, which keeps the two lists in
            // step. With elements the fold uses the name x<f>, so the host's conversion isn't
            // written a second time.
            if (!src.sortKeys[f].empty()) {
                keys += ", " + src.sortKeys[f];
                folded += ", " + d_.folded(names.empty() ? x : "x" + std::to_string(f));
            }
        }
        // A source identified by rowid alone has no key, and its records carry a seq that holds
        // their place in the table.
        const bool unkeyed = src.identity.size() == 1 && src.identity[0] == "rowid";
        const std::string gap = std::to_string(data::tablefile::kSeqGap);
        // coalesce covers the empty table, where max(seq) is NULL and the sum would be NULL too.
        // The first record then gets one gap as its seq.
        const std::string atEnd = "(SELECT coalesce(max(seq), 0) FROM " + d_.records(src.name) + ")";
        SqlSelect out;
        // The columns are listed as fields, sort keys, then seq. The VALUES list and the select
        // below must give their values in this same order.
        const std::string head = "INSERT INTO " + d_.records(src.name) + "(" + columns + keys + (unkeyed ? ", seq" : "") + ") ";
        if (names.empty()) {
            out.select = head + "VALUES(" + made + folded + (unkeyed ? ", " + atEnd + " + " + gap : std::string()) + ")";
            out.params = std::move(params_);
            out.hostValues = std::move(hostValues_);
            return out;
        }
        // The combinations of the linked selecting rows, each choice in turn,
        // in the tables' order; each set of element values kept at its first.
        const std::vector<int> blocks = linkedBlocks(plan_, row, true);
        HOST_TRY(fewChoices(blocks));
        std::vector<std::string> selects;
        std::vector<const PlanRow*> rows;
        int choice = 0;
        HOST_TRY(eachChoice(blocks, rows, [&]() -> Result<> {
            // Fresh for each choice, since an element may take its value from another block's row,
            // or from none, in the next one.
            std::map<std::string, Expr> sites;
            auto where = choiceWhere(blocks, rows, &sites);
            HOST_TRY(where);
            std::string outputs = std::to_string(choice++) + " AS z" + orderOutputs(blocks);
            for (std::size_t k = 0; k < names.size(); ++k) outputs += siteOutputs(sites, names[k], k);
            selects.push_back("SELECT " + outputs + " FROM " + tables(blocks) + " WHERE " + *where);
            return {};
        }));
        // Read from the inside out, the select below numbers the combinations within each set of
        // element values and keeps n = 1, then numbers those kept as m, then makes the values. For
        // sets A, B, A the third is dropped, A gets m = 1 and B gets m = 2, and in an unkeyed
        // table their seq is the old maximum plus one and two gaps.
        std::string all, groups;
        for (std::size_t i = 0; i < selects.size(); ++i) all += (i ? " UNION ALL " : "") + selects[i];
        for (std::size_t k = 0; k < names.size(); ++k) groups += (k ? ", g" : "g") + std::to_string(k);
        // Used by both windows, so the first of equal sets is picked by the same order in which
        // the new records are then numbered.
        const std::string order = "z" + orderNames(blocks);
        std::string xs;
        for (std::size_t f = 0; f < s.fields.size(); ++f) xs += (f ? ", x" : "x") + std::to_string(f);
        // The values are made as each record is inserted, so that the first
        // that fails (or makes a key twice) is the first in that order.
        out.select = head + "SELECT " + xs + folded + (unkeyed ? ", " + atEnd + " + m * " + gap : std::string()) +
                     " FROM (SELECT " + made + ", m FROM (SELECT *, row_number() OVER (ORDER BY " + order +
                     ") AS m FROM (SELECT * FROM (SELECT *, row_number() OVER (PARTITION BY " + groups + " ORDER BY " +
                     order + ") AS n FROM (" + all + ")) WHERE n = 1)))";
        out.params = std::move(params_);
        out.hostValues = std::move(hostValues_);
        return out;
    }

    // Sets a field (and its sort key) to the value the host makes of `value`.
    Result<> setFromHost(std::vector<std::string>& sets, const SqlSource& src, const NewValue& nv, const PlanRow& row,
                         const std::string& value, const std::string& kind) {
        const std::string hv = d_.hostValue(hostValue(nv, row), value, kind);
        if (hv.empty()) return fail("a new value the host makes");
        if (src.sortKeys[nv.field].empty()) {
            sets.push_back(src.columns[nv.field] + " = " + hv);
        } else {
            // The inner select names the value x, so that the field and its sort key are set from
            // one written conversion.
            sets.push_back("(" + src.columns[nv.field] + ", " + src.sortKeys[nv.field] + ") = (SELECT x, " + d_.folded("x") +
                           " FROM (SELECT " + hv + " AS x))");
        }
        return {};
    }

    // Whether the block's one selecting row joins its table's whole key to
    // elements of the changed record (`own`): then at most one record joins.
    bool byWholeKey(int block, const std::map<std::string, int>& own) const {
        const PlanBlock& b = plan_.blocks[block];
        // With several selecting rows, different choices could each bring in a record of their
        // own.
        if (b.selects.size() != 1) return false;
        const SqlSource& src = sources_.at(b.table);
        bool any = false;
        for (std::size_t f = 0; f < src.key.size(); ++f) {
            if (!src.key[f]) continue;
            any = true;
            // One unbound key field is enough to fail: several records could then share the rest
            // of the key.
            bool joined = false;
            for (const auto& [field, element] : b.selects[0].binds)
                joined = joined || (field == static_cast<int>(f) && own.count(element));
            if (!joined) return false;
        }
        // A table without key fields passes the loop untested, so it must be refused here.
        return any;
    }

    // Registers a conversion of an element's value for the statement; gives its number.
    int hostValue(const NewValue& nv, const PlanRow& row) {
        QueryTable* table = plan_.blocks[row.block].table;
        // The entry points at the new value inside the plan's row, so the plan must live as long
        // as the conversions are used. The key flag goes along because a blank is stored
        // differently in a key field.
        hostValues_.push_back({&nv, table, row.row->line, sources_.at(table).key[static_cast<std::size_t>(nv.field)]});
        // The number is the entry's index, from 0, and is what the SQL passes to the host to find
        // the entry again.
        return static_cast<int>(hostValues_.size()) - 1;
    }

    // A code of 0 stands for an element without a field. It is written as 'A', which goes with the
    // NULL given as its value.
    static std::string kindText(char code) { return std::string("'") + (code ? code : 'A') + "'"; }

    // An element's value at its site as v<k> (NULL where the choice gives it
    // none), the kind it is read as s<k>, and the value it is told apart by as g<k>.
    std::string siteOutputs(const std::map<std::string, Expr>& sites, const std::string& element, std::size_t k) const {
        const std::string n = std::to_string(k);
        auto it = sites.find(element);
        // All three names are put out even without a site, because the selects of a UNION ALL must
        // agree in their columns.
        if (it == sites.end()) return ", NULL AS v" + n + ", 'A' AS s" + n + ", NULL AS g" + n;
        // v<k> keeps the stored value for the conversion, while g<k> goes through valueOf, so that
        // '' and NULL count as one value when sets are told apart.
        return ", " + it->second.sql + " AS v" + n + ", " + kindText(it->second.code) + " AS s" + n + ", " +
               valueOf(it->second) + " AS g" + n;
    }

    // The order columns of the blocks' records, o<block>_<i>, and their names.
    std::vector<std::string> orderOf(int block) const {
        const SqlSource& s = sources_.at(plan_.blocks[block].table);
        return s.order.empty() ? s.identity : s.order;
    }
    // Each column is preceded by a comma, so the text can follow z directly. Block 2 with order
    // columns p and q gives ", t2.p AS o2_0, t2.q AS o2_1".
    std::string orderOutputs(const std::vector<int>& blocks) const {
        std::string out;
        for (int b : blocks) {
            const auto cols = orderOf(b);
            for (std::size_t i = 0; i < cols.size(); ++i)
                out += ", " + alias(b) + "." + cols[i] + " AS o" + std::to_string(b) + "_" + std::to_string(i);
        }
        return out;
    }
    // Must walk the blocks and columns just as orderOutputs does, or the ORDER BY would name
    // columns that aren't there.
    std::string orderNames(const std::vector<int>& blocks) const {
        std::string out;
        for (int b : blocks)
            for (std::size_t i = 0; i < orderOf(b).size(); ++i) out += ", o" + std::to_string(b) + "_" + std::to_string(i);
        return out;
    }

    // Applies the limit of compile() to change(), found() and insert(). It is called before
    // eachChoice, so that no text is built for a statement that will be refused.
    Result<> fewChoices(const std::vector<int>& blocks) const {
        std::size_t choices = 1;
        for (int b : blocks) {
            choices *= plan_.blocks[b].selects.size();
            if (choices > kMostChoices) return fail("too many alternatives for one statement");
        }
        return {};
    }

    // Visits the choices of one selecting row per block, depth first, with the last block changing
    // fastest: 2 and 3 rows give (0,0), (0,1), (0,2), (1,0), (1,1), (1,2). The length of `rows` is
    // the depth, so rows put in beforehand count as chosen. An empty list of blocks is one choice,
    // visited once.
    template <class F>
    Result<> eachChoice(const std::vector<int>& blocks, std::vector<const PlanRow*>& rows, F&& visit) {
        if (rows.size() == blocks.size()) return visit();
        for (const PlanRow& r : plan_.blocks[blocks[rows.size()]].selects) {
            rows.push_back(&r);
            auto done = eachChoice(blocks, rows, visit);
            // Removed before the result is tested, so that `rows` is back to its former length on
            // failure as well.
            rows.pop_back();
            HOST_TRY(done);
        }
        return {};
    }

    // Named by the block's index in the plan and not by its table, so that two blocks on the same
    // table stay apart and a subselect can name a record of the statement around it.
    std::string alias(int block) const { return "t" + std::to_string(block); }

    // The tables are only listed; what joins them is in the text of choiceWhere.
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
        return {alias(block) + "." + s.columns[field], kindOf(fieldType(block, field)), fieldType(block, field).code};
    }

    // A field's value as the answer holds it: an empty text is blank.
    static std::string valueOf(const Expr& x) { return x.kind == Kind::Text ? "NULLIF(" + x.sql + ", '')" : x.sql; }

    // IS NULL gives 0 or 1 for a NULL as well, so this test can be negated. For text, the second
    // half may be NULL only when the first is true, and the OR is then still true.
    static std::string blank(const Expr& x) {
        return x.kind == Kind::Text ? "(" + x.sql + " IS NULL OR " + x.sql + " = '')" : "(" + x.sql + " IS NULL)";
    }

    std::string bind(data::StoredValue v) {
        params_.push_back(std::move(v));
        // The value is added first, so the size is its 1-based number. Callers may place the text
        // in any order or more than once.
        return d_.param(static_cast<int>(params_.size()));
    }

    // Two non-blank values compared as the host compares them.
    std::string compare(const Expr& x, Op op, const std::string& y, bool yIsText) const {
        // Under the case setting both sides must be folded. yIsText is true for a column, which is
        // folded in SQL, and false for a constant, which condition() has folded already.
        if (x.kind == Kind::Text && plan_.ignoreCase) return d_.folded(x.sql) + opText(op) + (yIsText ? d_.folded(y) : y);
        // Only the order operators need the host's order. For = and <> plain equality agrees with
        // it, and leaves the column bare.
        if (x.kind == Kind::Text && op != Op::Eq && op != Op::Ne)
            return d_.hostOrdered(x.sql) + opText(op) + d_.hostOrdered(y);
        return x.sql + opText(op) + y;
    }

    // Turns one condition on the column x into SQL. The cases are a test for blank, a pattern, a
    // constant and an element; each is guarded against blanks on its own, so that the negation at
    // the end can be a plain NOT.
    Result<std::string> condition(const Cond& c, const Expr& x, const data::FieldType& type,
                                  const std::map<std::string, Expr>& elements) {
        std::string r;
        if (x.kind == Kind::Other) return fail("a field of a kind SQL doesn't compare as the host does");
        if (c.op == Op::Blank) {
            r = blank(x);
        } else if (c.op == Op::Like) {
            if (x.kind != Kind::Text) return fail("like on a field that is not text");
            // For a blank the left side is 0, and 0 AND NULL is 0, so the NULL that a match on a
            // missing text might give doesn't get out.
            r = "(NOT " + blank(x) + " AND " + d_.like(x.sql, bind(data::StoredValue::ofText(c.pattern)), plan_.ignoreCase) +
                ")";
        } else if (c.term.value) {
            const Value& v = *c.term.value;
            if (isBlankValue(v)) {
                // A blank constant can only be equal or unequal to a field. Under an order
                // operator no record meets it.
                r = c.op == Op::Eq ? blank(x) : c.op == Op::Ne ? "(NOT " + blank(x) + ")" : no_;
            } else {
                data::StoredValue stored;
                if (x.kind == Kind::Text) {
                    if (!v.isString()) return fail("a text compared with a value of another kind");
                    // Folded here once for the statement rather than in SQL for each record.
                    stored = data::StoredValue::ofText(plan_.ignoreCase ? foldCase(v.asString()) : v.asString());
                } else {
                    stored = d_.stored(type, v, false);
                    // A NULL bound here would make the comparison NULL for the records that aren't
                    // blank, which the guard below doesn't catch.
                    if (stored.type == SQLITE_NULL) return fail("a constant SQL can't hold");
                }
                // For "not 5" on a blank field, the guard is 0 and the comparison NULL, so the AND
                // gives 0 and the NOT makes it 1. Without the guard NOT NULL would stay NULL and
                // the record would be lost.
                r = "(NOT " + blank(x) + " AND " + compare(x, c.op, bind(std::move(stored)), false) + ")";
            }
        } else {
            auto it = elements.find(c.term.element);
            if (it == elements.end()) {
                r = no_;  // the element has no value in these rows
            } else {
                const Expr& y = it->second;
                // What holds when the element itself is blank: it is then treated just as a blank
                // constant is above.
                const std::string whenBlank =
                    c.op == Op::Eq ? blank(x) : c.op == Op::Ne ? "(NOT " + blank(x) + ")" : no_;
                const bool alike = x.kind == y.kind;
                // The order of the cases matters. A blank y is settled first; after that a blank x
                // meets nothing, not even <>, so x blank against 5 fails while 5 against a blank y
                // meets <>. The comparison is reached only with two values present, and values of
                // different kinds don't meet there.
                r = "(CASE WHEN " + blank(y) + " THEN " + whenBlank + " WHEN " + blank(x) + " THEN " + no_ + " ELSE " +
                    (alike ? "(" + compare(x, c.op, y.sql, true) + ")" : no_) + " END)";
            }
        }
        return c.negated ? "(NOT " + r + ")" : r;
    }

    // The joins and criteria of one choice of rows, one per block.
    // With `sites`, each element's first column (where it takes its value).
    Result<std::string> choiceWhere(const std::vector<int>& blocks, const std::vector<const PlanRow*>& rows,
                                    std::map<std::string, Expr>* sites = nullptr) {
        // Collects the joins and then the cells' conditions in one list, joined by AND. Joins come
        // from elements bound in more than one place, conditions from the cells of the chosen
        // rows.
        std::vector<std::string> all;
        std::map<std::string, Expr> elements;
        for (std::size_t k = 0; k < blocks.size(); ++k)
            for (const auto& [field, element] : rows[k]->binds) {
                Expr x = column(blocks[k], field);
                if (x.kind == Kind::Other) return fail("a join on a field of a kind SQL doesn't compare as the host does");
                // The first binding in block order becomes the element's site, and later ones are
                // set equal to it: an element in t0, t1 and t2 gives t0 = t1 and t0 = t2.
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
                    // Two blank alpha fields may both hold '', which SQL finds equal; the test
                    // against '' keeps them from joining.
                    all.push_back("(" + a.sql + " = " + x.sql + " AND " + a.sql + " <> '')");
                } else {
                    // With a blank this is NULL, not 0. That is enough here, because joins are
                    // only joined by AND and are not negated, and WHERE and EXISTS take NULL as
                    // not met.
                    all.push_back(a.sql + " = " + x.sql);
                }
            }
        // A second pass, once the elements are complete: a condition in an early block may use an
        // element that is bound in a later one.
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
                    // An alternative without conditions holds for any value of the field.
                    alternatives.push_back(joined(conds, " AND ", yes_.c_str()));
                }
                // A cell without alternatives, such as one that only binds an element, sets no
                // limit and is left out.
                if (!alternatives.empty()) all.push_back(joined(alternatives, " OR ", yes_.c_str()));
            }
        // Moved out last, since the conditions above read the map. When a step fails the caller's
        // map is left as it was.
        if (sites) *sites = std::move(elements);
        // With no joins and no conditions this is the condition that holds for all records, so
        // WHERE has something to test.
        return joined(all, " AND ", yes_.c_str());
    }

    const Plan& plan_;
    const std::map<const QueryTable*, SqlSource>& sources_;
    const SqlDialect& d_;
    const std::string yes_, no_;  // a condition that always holds, one that never does
    std::vector<data::StoredValue> params_;
    std::vector<HostValue> hostValues_;
};

}  // namespace

// Names the output columns a0, a1 and so on, so it fits only where the select's outputs are
// visible. Text goes through the dialect's host order, and DESC is added to its own column only: a
// text and a descending number give the host order of a0, then a1 DESC.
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
    // A new Compiler for each call starts the parameter and conversion numbers afresh, as each
    // statement is bound on its own.
    return Compiler(plan, sources, dialect).change(row);
}

Result<SqlSelect> foundSql(const plan::Plan& plan, const std::map<const QueryTable*, SqlSource>& sources,
                           const SqlDialect& dialect) {
    return Compiler(plan, sources, dialect).found();
}

Result<SqlSelect> selectionSql(const plan::Plan& plan, const std::map<const QueryTable*, SqlSource>& sources,
                               const SqlDialect& dialect) {
    // Without columns there would be nothing to select; a plan of that sort goes through foundSql.
    if (plan.columns.empty()) return fail("the query has no check mark");
    return Compiler(plan, sources, dialect).compile();
}

// Compares the number of key fields with how many of them the row sets. With a key of three
// fields, setting one or two gives true; setting none or all three gives false. It counts new
// values, so it relies on the row naming a field at most once.
bool setsPartOfKey(const SqlSource& src, const plan::PlanRow& row) {
    std::size_t keySet = 0, keyFields = 0;
    for (std::size_t f = 0; f < src.key.size(); ++f) {
        if (!src.key[f]) continue;
        ++keyFields;
        for (const plan::NewValue& nv : row.newValues) keySet += nv.field == static_cast<int>(f) ? 1 : 0;
    }
    return keySet && keySet != keyFields;
}

}  // namespace host::query
