// A cursor's searches: Locate by an exact value and by a host pattern, each
// from record 1 on in the view's order; the cursor lands on the found record
// by its key, and its number comes from the shared positions when asked.
#include "host/core/text.h"
#include "host/core/work_limits.h"
#include "host/data/cursor_impl.h"
#include "host/data/pattern.h"

namespace host::data {

// The statement locatePattern runs for a field and pattern, and whether it
// reads a key range (bound to two more parameters after the filter). Made
// once per field and kind for the view.
const std::string& Cursor::Impl::locatePatternSql(int field, const std::string& pattern, bool* range) const {
    const FieldDef& f = s.fields[field];
    *range = layout.keyed && f.type.code == 'A' && filter.size() < layout.keyFields.size() &&
             layout.keyFields[filter.size()] == field && !patternPrefix(pattern).empty();
    const int kind = 2 * field + (*range ? 1 : 0);
    for (const auto& [made, text] : sql->patternSearches)
        if (made == kind) return text;
    const std::string col = tablefile::column(field);
    // The range is on the sort key where the table has one, else on the
    // column with the host collation's bounds.
    const std::string bounded = layout.format >= 2 ? tablefile::sortKeyColumn(field) : col;
    std::string text = *range ? "SELECT " + layout.order + ", " + col + " FROM records" + whereAnd + bounded +
                                    " >= ? AND " + bounded + " < ? ORDER BY " + layout.order
                              : "SELECT " + layout.order + ", " + col + " FROM records" + where + " ORDER BY " +
                                    layout.order;
    return sql->patternSearches.emplace_back(kind, std::move(text)).second;
}

Result<bool> Cursor::locate(const std::string& field, const Value& v) {
    Impl& m = *impl_;
    HOST_TRY(m.syncWithFile());
    auto idx = m.s.fieldIndex(field);
    if (!idx) return false;
    auto value = coerceTo(m.s.fields[*idx], v);
    if (!value) return false;
    const std::string col = tablefile::column(*idx);
    const bool blank = value->isBlank();
    const std::string test = blank ? "(" + col + " IS NULL OR " + col + " = '')" : col + " = ?";
    auto k = m.keyOf("SELECT " + m.layout.order + " FROM records" + m.whereAnd + test + " ORDER BY " +
                         m.layout.order + " LIMIT 1",
                     [&](Stmt& q) {
                         int i = m.bindFilter(q, 1);
                         if (!blank) tablefile::bindValue(q, i, m.s.fields[*idx].type, *value, false);
                     });
    HOST_TRY(k);
    if (!*k) return false;
    m.setCurrent(std::move(**k));
    return true;
}

Result<bool> Cursor::locatePattern(const std::string& field, const std::string& pattern) {
    Impl& m = *impl_;
    HOST_TRY(m.syncWithFile());
    auto idx = m.s.fieldIndex(field);
    if (!idx) return false;
    bool range = false;
    auto statement = m.conn->prepare(m.locatePatternSql(*idx, pattern, &range));
    if (!statement) return m.readFailed(statement.failure());
    Stmt& q = *statement;
    int i = m.bindFilter(q, 1);
    if (range) {
        const std::string folded = foldCase(patternPrefix(pattern));
        if (m.layout.format >= 2) {
            // Every folded text that begins so lies in [prefix, prefix + 0xFF).
            q.bindText(i, folded);
            q.bindText(i + 1, folded + '\xFF');
        } else {
            q.bindText(i, foldedRangeLow(folded));
            q.bindText(i + 1, foldedRangeHigh(folded));
        }
    }
    const FieldType& type = m.s.fields[*idx].type;
    const int col = m.layout.orderCount;
    Result<bool> row = false;
    WorkSteps steps(256);  // a long search stops within the caller's limits (work_limits.h)
    while ((row = q.step()) && *row) {
        HOST_TRY(steps.step());
        bool match = type.code == 'A' ? matchesPattern(std::string(q.text(col)), pattern, true)
                                      : matchesPattern(plainText(tablefile::readValue(q, col, type)), pattern, true);
        if (match) {
            m.setCurrent(readStoredKey(q, 0, m.layout.orderCount));
            return true;
        }
    }
    if (!row) return m.readFailed(row.failure());
    return false;
}

std::string Cursor::explainLocatePattern(const std::string& field, const std::string& pattern) const {
    Impl& m = *impl_;
    auto idx = m.s.fieldIndex(field);
    if (!idx) return "";
    bool range = false;
    auto statement = m.conn->prepare("EXPLAIN QUERY PLAN " + m.locatePatternSql(*idx, pattern, &range));
    if (!statement) return "";
    Stmt& q = *statement;
    std::string plan;
    Result<bool> row = false;
    while ((row = q.step()) && *row) plan += std::string(q.text(3)) + "\n";
    return plan;
}

}  // namespace host::data
