/*
 * Fills a workspace with two forms and an items table, and registers the handlers that the forms
 * ask for under their "code" names. The sample form's handlers turn events into lines of one log
 * shared by the whole process, so a test can drive the form and then compare texts. Modal opens
 * the second form and waits for it; Done there returns 7, which the waiting handler logs before it
 * closes the form.
 */
#include "tests/qt/sample_form.h"

#include "host/core/value.h"
#include "host/ui/runtime.h"

namespace qttest {

using host::ui::Event;
using host::ui::EventKind;
using host::ui::Form;

std::vector<std::string>& sampleLog() {
    static std::vector<std::string> log;
    return log;
}

namespace {
struct NoState : host::ui::CodeUnit {};
}  // namespace

void addSample(Workspace& ws, int items) {
    // The log outlives any single workspace, so lines of an earlier test in this process must go
    // first.
    sampleLog().clear();
    ws.writeFile("form/sample.fsl", kSampleFormText);
    ws.writeFile("form/second.fsl", kSecondFormText);
    std::vector<host::data::Record> rows;
    for (int i = 1; i <= items; ++i) rows.push_back({host::Value("Item " + std::to_string(i))});
    ws.makeTable(":work:items", {{"Item", "A20"}}, rows);

    // The handlers keep this pointer, so the runtime has to outlive them.
    host::ui::Runtime* rt = &ws.rt();
    rt->code().add("qt_sample", [rt](Form& f, host::ui::UnitBinder& b) {
        Form* form = &f;
        auto log = [](const std::string& s) { sampleLog().push_back(s); };
        b.on("Go", EventKind::PushButton, [log](Event&) { log("go"); });
        b.on("Item", EventKind::MouseDouble,
             [log, form](Event& e) { log("double " + form->displayText(*e.target())); });
        b.on("Item", EventKind::MouseRightDown,
             [log, form](Event& e) { log("right " + form->displayText(*e.target())); });
        b.on("Choice", EventKind::NewValue, [log, form](Event& e) {
            // Changes of the value for another reason than an edit leave no line.
            if (e.Reason() == host::ui::ValueReason::EditValue) log("choice " + form->displayText(*e.target()));
        });
        b.on("Ask", EventKind::PushButton,
             [log, rt](Event&) { log("answer " + rt->MsgQuestion("Sample question", "Really?")); });
        b.on("Menu", EventKind::PushButton, [log, rt](Event&) {
            host::ui::PopupMenu m;
            m.AddStaticText("Actions");
            m.AddSeparator();
            m.AddText("Disabled", false, host::ui::UserMenu + 1);
            m.AddText("Open", true, host::ui::UserMenu + 2);
            m.AddText("Save & Close", true, host::ui::UserMenu + 3);
            auto chosen = m.Show(rt->desktop());
            // An empty result means nothing was chosen and logs "menu none".
            log("menu " + (chosen ? *chosen : std::string("none")));
        });
        b.on("Modal", EventKind::PushButton, [log, rt](Event&) {
            host::ui::FormHandle second(*rt);
            if (!second.Open(kSecondForm)) return log("second missing");
            // Holds this handler until the second form is done; a blank result logs "second gave
            // nothing".
            host::Value v = second.Wait();
            log("second gave " + (v.isBlank() ? std::string("nothing") : host::plainText(v)));
            second.Close();
        });
        return std::make_unique<NoState>();
    });
    rt->code().add("qt_second", [](Form& f, host::ui::UnitBinder& b) {
        Form* form = &f;
        b.on("Done", EventKind::PushButton, [form](Event&) { form->FormReturn(host::Value(host::SmallInt(7))); });
        return std::make_unique<NoState>();
    });
}

}  // namespace qttest
