// Whether a field's value meets a condition of a query, the one rule that
// every evaluator of the host follows (SQL says the same in sql_plan.cpp):
// a blank meets only "blank", `= ""` and negations; a comparison with a
// blank operand tests blankness; values of kinds that don't compare meet
// nothing; "like" is the host's pattern, letter case folded under the case
// setting.
#pragma once

#include <string>

#include "host/data/pattern.h"
#include "host/query/qbe_plan.h"
#include "host/query/qbe_values.h"

namespace host::query {

// `element(name)` gives an example element's value, or nullptr when it has none.
template <class ElementValue>
bool meetsCondition(const Value& v, const plan::Cond& c, bool ignoreCase, ElementValue&& element) {
    bool r;
    if (c.op == Op::Blank) {
        r = isBlankValue(v);
    } else if (c.op == Op::Like) {
        r = !isBlankValue(v) && data::matchesPattern(plainText(v), c.pattern, ignoreCase);
    } else {
        const Value* operand = c.term.value ? &*c.term.value : element(c.term.element);
        if (!operand) {
            r = false;
        } else if (isBlankValue(*operand)) {
            r = (c.op == Op::Eq && isBlankValue(v)) || (c.op == Op::Ne && !isBlankValue(v));
        } else {
            auto cmp = compareValues(v, *operand, ignoreCase);
            if (!cmp) {
                r = false;
            } else {
                switch (c.op) {
                    case Op::Eq: r = *cmp == 0; break;
                    case Op::Ne: r = *cmp != 0; break;
                    case Op::Lt: r = *cmp < 0; break;
                    case Op::Le: r = *cmp <= 0; break;
                    case Op::Gt: r = *cmp > 0; break;
                    case Op::Ge: r = *cmp >= 0; break;
                    default: r = false;
                }
            }
        }
    }
    return r != c.negated;
}

// Whether a value meets a cell: one of its alternatives, every condition of it.
template <class ElementValue>
bool meetsCell(const Value& v, const plan::PlanCell& cell, bool ignoreCase, ElementValue&& element) {
    for (const auto& alt : cell.alternatives) {
        bool all = true;
        for (const plan::Cond& c : alt)
            if (!meetsCondition(v, c, ignoreCase, element)) {
                all = false;
                break;
            }
        if (all) return true;
    }
    return cell.alternatives.empty();
}

}  // namespace host::query
