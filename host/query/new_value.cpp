// Making a row's new value for its field (see new_value.h), the one rule the
// host's evaluator and the SQL statements (through a function the host
// registers) both follow.
#include "host/query/new_value.h"

#include "host/query/qbe_values.h"

namespace host::query {

Result<Value> newFieldValue(QueryTable& table, const plan::NewValue& nv, const Value& element, int line) {
    const data::Structure& s = table.structure();
    const data::FieldDef& f = s.fields[nv.field];
    // Made only for a failure: a statement makes a new value per record.
    auto at = [&] { return "line " + std::to_string(line) + ", cell " + std::to_string(nv.cellNo) + ": "; };
    Value v;
    if (nv.term.value) {
        v = *nv.term.value;
    } else {
        auto coerced = data::coerceTo(f, element);
        if (!coerced)
            return fail(at() + "the value \"" + plainText(element) + "\" of _" + nv.term.element +
                        " does not fit the field " + f.name);
        v = std::move(*coerced);
    }
    if (!isBlankValue(v)) {
        if (auto fits = table.checkValue(nv.field, v); !fits) return fail(at() + fits.reason(), fits.kind());
    } else if (f.type.code != 'A') {
        for (const std::string& k : s.key)
            if (s.fieldIndex(k) == nv.field) return fail(at() + "the key field " + f.name + " must not be blank");
    }
    return v;
}

}  // namespace host::query
