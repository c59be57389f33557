// The design model: edits checked by loading the form, undo and redo,
// unknown keys kept, saving atomically and refusing to overwrite a file that
// changed on disk.
#include "host/design/form_design.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/ui/form_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace host::design {
namespace {

namespace fs = std::filesystem;

// The keys futureKey and glow are unknown to the host and must survive edits and saves. Inner lies
// inside Box1, which lets the tests reach nested objects by name.
const char* const kForm = R"({
  "kind": "form",
  "name": "Greeter",
  "title": "Greeting",
  "futureKey": {"kept": [1, 2, 3]},
  "page": {"name": "Page", "w": 4000, "h": 2000, "objects": [
    {"name": "Greeting", "kind": "text", "x": 100, "y": 100, "w": 2000, "h": 300, "text": "Hello", "glow": 7},
    {"name": "Box1", "kind": "box", "x": 100, "y": 600, "w": 3000, "h": 1000, "objects": [
      {"name": "Inner", "kind": "field", "x": 50, "y": 50, "w": 900, "h": 300}]},
    {"name": "OK", "kind": "button", "x": 2500, "y": 100, "w": 900, "h": 400, "text": "OK"}
  ]}
})";

// Accepts a text when the form loader can load it. HOST_TRY hands the loader's failure back as the
// result, so its reason can reach the caller of the edit.
Validator formValidator() {
    return [](const std::string& text) -> Result<> {
        HOST_TRY(ui::FormLoader::fromText(text));
        return {};
    };
}

// A form file in a temporary folder, opened for design. If opening fails, d stays null, so the
// tests assert it before use. The member order counts: file is built from dir.path, so dir must
// come first.
struct Designed {
    TempDir dir{"design"};
    fs::path file = dir.path / "greeter.fsl";
    std::unique_ptr<FormDesign> d;
    Designed() {
        // The temporary stream closes at the end of this statement, so the whole text is on disk
        // before open reads it.
        std::ofstream(file) << kForm;
        auto opened = FormDesign::open(file, formValidator());
        EXPECT_TRUE(opened) << (opened ? "" : opened.reason());
        if (opened) d = std::move(opened).value();
    }
    // The cast is there because findObject takes a document that is not const; callers get a const
    // reference back. The name must exist, since the result is dereferenced unchecked.
    const Json& obj(const std::string& name) { return *findObject(const_cast<Json&>(d->document()), name); }
};

TEST(FormDesign, EditsChangeTheObjectsAndUndoRedoWalkBack) {
    Designed t;
    ASSERT_TRUE(t.d);
    ASSERT_TRUE(t.d->move("Greeting", 15, -30));
    ASSERT_TRUE(t.d->resize("inner", 60, 0));  // names ignore letter case
    ASSERT_TRUE(t.d->set("Greeting", "text", "Good day"));
    // Values come in as text. "14" is stored as a number, and the dotted path makes the font
    // object that Greeting did not have.
    ASSERT_TRUE(t.d->set("Greeting", "font.size", "14"));
    ASSERT_TRUE(t.d->set("OK", "fill", "[255, 0, 0]"));
    ASSERT_TRUE(t.d->add("checkbox", "Agree", "Page", 100, 1700, 1500, 240));
    ASSERT_TRUE(t.d->add("text", "Note", "Box1", 50, 500, 900, 240));
    // Greeting stands at 100 + 15 = 115 after its move, so OK goes from 2500 to 115.
    ASSERT_TRUE(t.d->align(Edge::Left, {"Greeting", "OK"}));
    EXPECT_EQ(t.obj("Greeting")["x"], 115);
    EXPECT_EQ(t.obj("Greeting")["y"], 70);
    EXPECT_EQ(t.obj("Inner")["w"], 960);
    EXPECT_EQ(t.obj("Greeting")["text"], "Good day");
    EXPECT_EQ(t.obj("Greeting")["font"]["size"], 14);
    EXPECT_EQ(t.obj("OK")["fill"], Json::parse("[255,0,0]"));
    EXPECT_EQ(t.obj("OK")["x"], 115);
    EXPECT_EQ(t.obj("Agree")["kind"], "checkbox");
    // Names come in document order, with a container's objects right after it: Note follows Inner
    // inside Box1, and Agree ends the page.
    EXPECT_EQ(t.d->objectNames(), (std::vector<std::string>{"Greeting", "Box1", "Inner", "Note", "OK", "Agree"}));

    // Each of the eight edits above is one undo step, so a ninth undo fails. The document must
    // then equal the original as a whole, without the added keys and objects.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(t.d->undo());
    EXPECT_FALSE(t.d->undo());
    EXPECT_EQ(t.d->document(), Json::parse(kForm));
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(t.d->redo());
    EXPECT_FALSE(t.d->redo());
    EXPECT_EQ(t.obj("OK")["x"], 115);
    ASSERT_TRUE(t.d->remove("Box1"));  // with what it holds
    EXPECT_EQ(findObject(const_cast<Json&>(t.d->document()), "Inner"), nullptr);
    // Sending back moves the object to the front of its list, so OK now comes before Greeting.
    ASSERT_TRUE(t.d->sendBack("OK"));
    EXPECT_EQ(t.d->objectNames(), (std::vector<std::string>{"OK", "Greeting", "Agree"}));
}

TEST(FormDesign, AnEditTheFormCannotHoldChangesNothing) {
    Designed t;
    ASSERT_TRUE(t.d);
    // A copy, not a reference, or it would follow the document and the comparisons below could not
    // fail.
    const Json before = t.d->document();
    struct Case {
        std::function<Result<>()> edit;
        const char* reasonHas;
    };
    // Each edit breaks one rule, and a part of the reason is checked so that it fails for that
    // rule and no other. The resize, for example, would make OK 900 - 1000 = -100 wide.
    const Case cases[] = {
        {[&] { return t.d->set("OK", "name", "Greeting"); }, "has an object Greeting"},
        {[&] { return t.d->set("OK", "name", "two words"); }, "only letters"},
        {[&] { return t.d->set("OK", "x", "left"); }, "not a value for x"},
        {[&] { return t.d->set("OK", "fill", "[1, 2]"); }, "colour"},
        {[&] { return t.d->set("Nobody", "text", "x"); }, "no object Nobody"},
        {[&] { return t.d->resize("OK", -1000, 0); }, "smaller than nothing"},
        {[&] { return t.d->add("gizmo", "G", "Page", 0, 0, 10, 10); }, "unknown kind"},
        {[&] { return t.d->add("text", "OK", "Page", 0, 0, 10, 10); }, "already"},
        {[&] { return t.d->setFile("page.w", "0"); }, "width"},
        {[&] { return t.d->align(Edge::Top, {"OK"}); }, "two objects"},
    };
    for (const auto& c : cases) {
        auto r = c.edit();
        ASSERT_FALSE(r) << c.reasonHas;
        EXPECT_NE(r.reason().find(c.reasonHas), std::string::npos) << r.reason();
        EXPECT_EQ(t.d->document(), before) << c.reasonHas;
    }
    // Refused edits leave no undo step and do not mark the form as changed.
    EXPECT_FALSE(t.d->changed());
    EXPECT_FALSE(t.d->canUndo());
}

TEST(FormDesign, SavingKeepsUnknownKeysOrderAndRefusesAFileChangedOnDisk) {
    Designed t;
    ASSERT_TRUE(t.d);
    ASSERT_TRUE(t.d->set("Greeting", "text", "Good day"));
    ASSERT_TRUE(t.d->save());
    EXPECT_FALSE(t.d->changed());
    const std::string saved = readBytes(t.file);
    EXPECT_EQ(saved, t.d->text());
    EXPECT_NE(saved.find("\"futureKey\": {\n    \"kept\": ["), std::string::npos) << saved;  // two-space indent
    EXPECT_NE(saved.find("\"glow\": 7"), std::string::npos);
    EXPECT_LT(saved.find("\"kind\""), saved.find("\"page\""));  // the file's key order
    auto form = ui::FormLoader::fromText(saved);
    ASSERT_TRUE(form) << form.reason();
    EXPECT_EQ((*form)->object("Greeting")->text, "Good day");

    // One added space leaves the JSON equal but the bytes different, and that is enough for save
    // to refuse.
    std::ofstream(t.file) << saved << " ";  // another program changes the file
    ASSERT_TRUE(t.d->move("OK", 15, 0));
    auto refused = t.d->save();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.reason().find("changed since it was opened"), std::string::npos);
    EXPECT_EQ(readBytes(t.file), saved + " ");
    // With true, save writes over the other program's change.
    ASSERT_TRUE(t.d->save(true));
    EXPECT_EQ(readBytes(t.file), t.d->text());
}

TEST(FormDesign, ASaveThatCannotBeWrittenLeavesTheFileAsItWas) {
    TempDir dir("design");
    std::ofstream(dir.path / "blocker") << "a file where a folder should be";
    // A design made from text has no file to write to, so save fails.
    auto d = FormDesign::fromText(kForm, formValidator());
    ASSERT_TRUE(d);
    EXPECT_FALSE((*d)->save());  // no file yet
    Designed t;
    ASSERT_TRUE(t.d);
    ASSERT_TRUE(t.d->move("OK", 15, 0));
    fs::remove(t.file);
    fs::create_directory(t.file);  // the name is now a folder: rename fails
    // The argument true keeps the check for a file changed on disk from refusing first, so the
    // write itself is what fails.
    auto r = t.d->save(true);
    EXPECT_FALSE(r);
    EXPECT_TRUE(fs::is_directory(t.file));
    // The temporary file of the failed save must be gone as well.
    for (const auto& e : fs::directory_iterator(t.dir.path))
        EXPECT_EQ(e.path().filename().string().find(".saving-"), std::string::npos) << "a partial file is left";
}

TEST(FormDesign, CopyAndPasteGiveNewNames) {
    Designed t;
    ASSERT_TRUE(t.d);
    auto clip = t.d->copy({"Box1", "OK"});
    ASSERT_TRUE(clip);
    // The suffix goes to nested objects too: Inner, copied along with Box1, becomes Inner_2. The
    // copies come after the page's own objects.
    ASSERT_TRUE(t.d->paste(*clip, "Page"));
    EXPECT_EQ(t.d->objectNames(),
              (std::vector<std::string>{"Greeting", "Box1", "Inner", "OK", "Box1_2", "Inner_2", "OK_2"}));
    EXPECT_FALSE(t.d->paste("not objects", "Page"));
}

TEST(FormDesign, JsonNestedTooDeepIsRefusedBeforeItIsWalked) {
    // Walking 100000 nested arrays by recursion could exhaust the stack, so the depth has to be
    // checked first.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto d = FormDesign::fromText(kForm, formValidator());
    ASSERT_TRUE(d);
    auto pasted = (*d)->paste("[{\"name\": \"X\", \"kind\": \"box\", \"objects\": " + deep + "}]", "Page");
    EXPECT_FALSE(pasted);
    auto set = (*d)->set("Greeting", "glow", deep);
    EXPECT_TRUE(set || !set.reason().empty());  // whatever it gives, it gives it without a crash
    std::string unknownKey = kForm;
    unknownKey.insert(unknownKey.find("\"page\""), "\"later\": " + deep + ", ");
    // No validator is given here, so the refusal has to come from FormDesign's own depth check and
    // not from the form loader.
    auto opened = FormDesign::fromText(unknownKey, {});
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.reason().find("nested more than 200 deep"), std::string::npos) << opened.reason();
}

}  // namespace
}  // namespace host::design

namespace host::design {
namespace {

TEST(FormDesign, TheFileItselfByPathsIntoBandsAndGroups) {
    const char* report = R"({"kind": "report", "groups": [{"field": "Customer"}],
        "bands": {"detail": {"h": 260, "objects": [{"name": "Amount", "kind": "field", "x": 0, "y": 0, "w": 900, "h": 240}]}}})";
    // The document is a report, which the form validator is not meant for, so none is passed.
    auto d = FormDesign::fromText(report, nullptr);
    ASSERT_TRUE(d);
    FormDesign& m = **d;
    ASSERT_TRUE(m.setFile("bands.detail.h", "300"));
    // A number in the path picks an array element. An index equal to the array's length appends,
    // as groups.1 does below; with two groups there, groups.5 would leave a gap and is refused.
    ASSERT_TRUE(m.setFile("groups.0.newPage", "true"));
    ASSERT_TRUE(m.setFile("groups.1", R"({"field": "Paid"})"));  // one more group
    EXPECT_FALSE(m.setFile("groups.5.field", "Paid"));
    // A path to a band serves as the container in place of an object's name. Caption goes behind
    // Amount and so has index 1.
    ASSERT_TRUE(m.add("text", "Caption", "bands.detail", 1000, 0, 900, 240));
    EXPECT_FALSE(m.add("text", "Other", "bands.nosuch", 0, 0, 10, 10));
    ASSERT_TRUE(m.move("Amount", 60, 0));
    const Json& doc = m.document();
    EXPECT_EQ(doc["bands"]["detail"]["h"], 300);
    EXPECT_EQ(doc["groups"][0]["newPage"], true);
    EXPECT_EQ(doc["groups"][1]["field"], "Paid");
    EXPECT_EQ(doc["bands"]["detail"]["objects"][1]["name"], "Caption");
    EXPECT_EQ(doc["bands"]["detail"]["objects"][0]["x"], 60);
}

}  // namespace
}  // namespace host::design
