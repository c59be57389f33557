// The form loader on any bytes, then the form opened in design and in run
// mode and driven with keys and clicks. The bytes before the first NUL are
// the form file; each byte after it is one input (a key, or a click on an
// object chosen by the next byte); without a NUL a fixed round of inputs
// runs. Forms may bind the sample table :db:people.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/ui/event.h"
#include "host/ui/form.h"
#include "host/ui/form_file.h"
#include "host/ui/runtime.h"
#include "tests/support/quiet_desktop.h"

namespace {

using namespace host::ui;

const KeyPress kKeys[] = {
    {VK_TAB, "\t"},      {VK_TAB, "\t", false, false, true},
    {VK_RETURN, "\r"},   {VK_ESCAPE, ""},
    {VK_DOWN, ""},       {VK_UP, ""},
    {VK_NEXT, ""},       {VK_PRIOR, ""},
    {VK_HOME, ""},       {VK_END, ""},
    {VK_LEFT, ""},       {VK_RIGHT, ""},
    {VK_INSERT, ""},     {VK_DELETE, "\x7f"},
    {VK_DELETE, "", true}, {VK_BACK, "\b"},
    {VK_F9, ""},         {VK_F4, "", false, true},
    {'A', "a"},          {'Z', "Z", false, false, true},
    {'1', "1"},          {0, "\xc3\xa4"},
    {VK_SPACE, " "},     {'.', "."},
    {'C', "", true},     {VK_DOWN, "", false, true},
};
constexpr std::size_t kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

std::vector<UIObject*> objectsOf(Form& f) {
    std::vector<UIObject*> all;
    f.root().forEach([&](UIObject& o) {
        if (all.size() < 200) all.push_back(&o);
    });
    return all;
}

// One input: a key press, or (for bytes past the keys) a click of a kind on
// an object and row that the next byte picks.
void drive(Runtime& rt, Form& f, std::string_view inputs) {
    for (std::size_t i = 0; i < inputs.size() && f.isOpen(); ++i) {
        auto b = static_cast<unsigned char>(inputs[i]);
        if (b < kKeyCount) {
            f.keyPress(kKeys[b]);
        } else {
            auto objects = objectsOf(f);
            if (objects.empty() || ++i >= inputs.size()) break;
            auto pick = static_cast<unsigned char>(inputs[i]);
            UIObject& o = *objects[pick % objects.size()];
            long row = pick / 64;
            switch (b % 4) {
                case 0: f.click(o, row).discard(); break;
                case 1: f.doubleClick(o, row).discard(); break;
                case 2: f.rightClick(o, row).discard(); break;
                default: f.scroll(o, static_cast<long>(pick % 7) - 3); break;
            }
        }
        rt.collectClosed();
    }
}

std::string fixedRound() {
    std::string s;
    for (std::size_t k = 0; k < kKeyCount; ++k) s += static_cast<char>(k);
    for (int o = 0; o < 12; ++o) {
        s += static_cast<char>(200);
        s += static_cast<char>(o);
        s += static_cast<char>(201);
        s += static_cast<char>(o + 64);
        s += '\x04';  // Down
        s += '\x12';  // a
    }
    return s;
}

Runtime& runtime() {
    static QuietDesktop desktop{"ja", "nein"};
    static Runtime* rt = [] {
        host::data::Aliases a;
        a.setBase(fuzzing::workspace());
        a.addAlias("form", "Standard", "form");
        a.addAlias("db", "Standard", "db");
        a.addAlias("work", "Standard", ".");
        auto* r = new Runtime(std::move(a));
        r->setDesktop(&desktop);
        return r;
    }();
    return *rt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [text, rest] = fuzzing::split(data, size);
    if (!FormLoader::fromText(std::string(text))) return 0;

    fuzzing::resetPeople();
    fuzzing::writeFile(fuzzing::workspace() / "form" / "f.fsl", text);
    Runtime& rt = runtime();
    const std::string inputs = rest.empty() ? fixedRound() : std::string(rest);
    for (FormMode mode : {FormMode::Design, FormMode::Run}) {
        auto opened = rt.openForm(":form:f", mode);
        if (!opened) continue;
        std::shared_ptr<Form> form = *opened;
        drive(rt, *form, inputs);
        rt.closeAllWindows();
        form.reset();
        rt.collectClosed();
    }
    return 0;
}
