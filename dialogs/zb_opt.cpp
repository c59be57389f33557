// The options dialog's compiled code unit: the history length and the directory
// entries read from and written to fconfig, the history length's rows in one transaction.
#include "dialogs/zb_opt.h"

#include <optional>
#include <string>

#include "dialogs/dialogs.h"
#include "host/data/tcursor.h"
#include "host/data/host_names.h"
#include "host/query/query.h"
#include "host/ui/form.h"
#include "host/ui/obj.h"
#include "host/ui/runtime.h"
#include "startup/launcher_names.h"

namespace launcher {

using host::SmallInt;
using host::Value;
using host::ui::DataAction;
using host::ui::Event;
using host::ui::EventKind;
using host::ui::Form;
using host::ui::Obj;
using host::ui::UnitBinder;

namespace {

const std::string kConfig = kOwnFolder + kConfigTable;
const char* const kTitle = "Zorbel Options";
const std::string kUpdateFailed = "Could not update the table\n'" + kConfig + host::data::kTableExt + "'.";
const SmallInt kDefaultHistoryLength = 100;

// Replaces every "H" record by one holding ~l. The rows run in one
// transaction: when the insertion fails the deletion is undone with it.
const std::string kStoreHistoryLength = kConfig +
    " | Category | Value\n"
    "loeschen           | H        |\n"
    "einfuegen          | H        | ~l\n";

class Options : public host::ui::CodeUnit {
public:
    Options(Form& form, UnitBinder& b) : form_(form), rt_(*form.runtime()) {
        auto on = [&](const char* object, EventKind k, void (Options::*h)(Event&)) { b.on(object, k, this, h); };
        on("#form", EventKind::KeyPhysical, &Options::formKeyPhysical);
        on("Page", EventKind::Open, &Options::pageOpen);
        on("FCONFIG", EventKind::Open, &Options::frameOpen);
        on("ConfigRecord", EventKind::CanDepart, &Options::recordCanDepart);
        on("OKButton", EventKind::PushButton, &Options::okButton);
        on("CancelButton", EventKind::PushButton, &Options::cancelButton);
    }

private:
    Obj obj(const std::string& path) { return host::ui::objectOf(form_, path); }

    void formKeyPhysical(Event& e) { endOnF4(form_, e, Value(SmallInt(0))); }

    // Shows the stored history length: the first "H" record in the table's
    // order, as a number, or as the text it holds when that is no SmallInt
    // (written by another program; only OK replaces it, after its own
    // check). Without an "H" record the default is stored at once. When
    // fconfig cannot be opened the default is only shown.
    void pageOpen(Event&) {
        Obj histLength = obj("HistLength");
        histLength.setValue(Value(kDefaultHistoryLength));
        auto file = rt_.resolve(kConfig, host::data::kTableExt);
        host::data::TCursor tc;
        if (!file || !tc.open(*file)) return;

        std::optional<Value> stored;
        tc.scan([&](host::data::TCursor& c) {
            Value category = c.field("Category").value_or(Value());
            if (!rt_.textEq(host::plainText(category), "H")) return true;
            stored = c.field("Value").value_or(Value());
            return false;
        });
        if (stored) {
            auto length = host::toSmallInt(*stored);
            histLength.setValue(length ? Value(*length) : Value(host::plainText(*stored)));
        } else {
            tc.edit().discard();
            tc.end().discard();  // an empty table adds its record as the first
            if (tc.insertAfterRecord()) {
                bool filled = tc.setField("Value", histLength.value()) && tc.setField("Category", Value("H"));
                if (!filled) tc.deleteRecord().discard();  // a table without these fields gets no half record
            }
            tc.endEdit().discard();
        }
        tc.close().discard();  // nothing is pending: the edit ended above
    }

    // The frame shows the directory entries only, editable from the start.
    void frameOpen(Event&) {
        Obj frame = obj("FCONFIG");
        frame.setFilter({Value("P")});
        frame.action(DataAction::DataBeginEdit);
    }

    // A row the user typed a value into becomes a directory entry.
    void recordCanDepart(Event&) {
        Obj category = obj("ConfigRecord.Category");
        Obj value = obj("ConfigRecord.Value");
        if (!category.isBlank() || value.isBlank()) return;
        category.setReadOnly(false);
        category.setValue(Value("P"));
        category.setReadOnly(true);
    }

    // Stores the history length. A length that is no SmallInt, or an update
    // that fails, leaves the stored one as it was, with a message. The
    // dialog ends with 1 in every case, so the caller reads the
    // configuration again.
    void okButton(Event&) {
        bool updated = false;
        std::string why = "the history length is not a whole number from -32768 to 32767";
        if (auto length = host::toSmallInt(obj("HistLength").value())) {
            auto q = host::query::Query::parse(kStoreHistoryLength);
            if (q) {
                q->bind("l", Value(*length));
                auto done = q->executeQBE(rt_.names());
                updated = done.ok();
                if (!done) why = done.reason();
            } else {
                why = q.reason();
            }
        }
        if (!updated) {
            rt_.reportFailure("update " + kConfig + ": " + why);
            rt_.MsgInfo(kTitle, kUpdateFailed);
        }
        form_.FormReturn(Value(SmallInt(1)));
    }

    void cancelButton(Event&) { form_.FormReturn(Value(SmallInt(0))); }

    Form& form_;
    host::ui::Runtime& rt_;
};

}  // namespace

void registerOptions(host::ui::CodeRegistry& registry) {
    registry.add(kOptionsUnit, [](Form& f, UnitBinder& b) { return std::make_unique<Options>(f, b); });
}

}  // namespace launcher
