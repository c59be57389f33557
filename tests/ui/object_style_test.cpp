// Forms and reports read an object's place, style and kind by one rule: an
// object one of them takes the other takes too (where both hold its kind),
// with the same reason when it is refused, and saving it back keeps it.
#include <gtest/gtest.h>

#include <string>

#include "host/design/form_design.h"
#include "host/report/report_file.h"
#include "host/ui/form.h"
#include "host/ui/form_file.h"

namespace {

using host::ui::FormLoader;

// The object's text goes in as it stands, neither parsed nor escaped, so a test can pass an object
// that is refused or one with deep JSON inside.
std::string formWith(const std::string& object) {
    return R"({"kind": "form", "page": {"w": 4000, "h": 4000, "objects": [)" + object + "]}}";
}

// The same object text in the detail band of a report. The closing braces end the band, the bands
// and the file. No test here creates the table :db:t; these reports are only parsed, so its
// absence does not matter.
std::string reportWith(const std::string& object) {
    return R"({"kind": "report", "dataModel": [{"table": ":db:t"}], "bands": {"detail": {"h": 500, "objects": [)" +
           object + "]}}}";
}

// Each text goes through both readers, and one expected reason serves for both. A refusal that
// only one of them words differently therefore fails here, as does an object that only one of them
// takes.
TEST(ObjectStyle, FormsAndReportsTakeAndRefuseTheSameObjects) {
    struct Case {
        const char* object;
        const char* reason;  // "" when both load it
    } cases[] = {
        // What only one of the two readers took before: both take it now.
        {R"({"name": "A", "kind": "text", "font": {"size": 500}})", ""},
        {R"({"name": "A", "kind": "text", "align": "middle"})", ""},
        {R"({"name": "A", "kind": "Text"})", ""},
        {R"({"name": "A", "kind": "BOX", "fill": null})", ""},
        {R"({"name": "A", "kind": "text", "w": -1})", "the object A has a negative size"},
        {R"({"name": "A", "kind": "text", "x": 1.5})", "\"x\" must be a whole number"},
        {R"({"name": "A", "kind": "text", "fill": [1, 2]})", "a colour is [red, green, blue]"},
        {R"({"name": "A", "kind": "text", "textColor": [0, 0, 256]})", "a colour's parts are 0 to 255"},
        {R"({"name": "A", "kind": "text", "frame": 3})", "the frame of A is not an object"},
        {R"({"name": "A", "kind": "text", "frame": {"style": "thin"}})", "\"style\" must be a whole number"},
        {R"({"name": "A", "kind": "text", "font": {"size": "big"}})", "a font size is a number"},
        {R"({"name": "A", "kind": "text", "font": {"bold": 1}})", "\"bold\" must be true or false"},
        {R"({"name": "A", "kind": "text", "align": 2})", "\"align\" must be a text"},
        {R"({"name": "A", "kind": "picture"})", "the object A has an unknown kind \"picture\""},
        {R"({"kind": "text"})", "an object in "},
    };
    for (const Case& c : cases) {
        auto form = FormLoader::fromText(formWith(c.object));
        auto report = host::report::parseReport(reportWith(c.object));
        // An empty reason stands for "loads in both". Such a case ends with the continue, because
        // there is no refusal to compare.
        if (*c.reason == '\0') {
            EXPECT_TRUE(form) << c.object << ": " << form.reason();
            EXPECT_TRUE(report) << c.object << ": " << report.reason();
            continue;
        }
        // These assertions end the whole test, not just the case: the lines after them read the
        // reason of a refusal, which a loaded form or report does not have.
        ASSERT_FALSE(form) << c.object;
        ASSERT_FALSE(report) << c.object;
        // rfind with position 0 can match only at the very start, so this asks whether the message
        // begins with the reason. That lets the object without a name be checked by "an object in
        // " alone, whatever follows.
        EXPECT_EQ(form.reason().rfind(c.reason, 0), 0u) << form.reason();
        EXPECT_EQ(report.reason().rfind(c.reason, 0), 0u) << report.reason();
    }
}

// The mixed-case "Line" and "Aggregate" show that a kind is matched whatever its case. "page" and
// "form" must be refused as the kind of an object in both files.
TEST(ObjectStyle, EachFileHoldsItsOwnKinds) {
    struct Case {
        const char* kind;
        bool inForms, inReports;
    } cases[] = {
        {"field", true, true},     {"Line", true, true},      {"button", true, false}, {"tableframe", true, false},
        {"computed", false, true}, {"Aggregate", false, true}, {"page", false, false}, {"form", false, false},
    };
    for (const Case& c : cases) {
        // Every kind gets a name and a field, so that a refusal is about the kind and not about a
        // missing part.
        const std::string object = std::string(R"({"name": "A", "field": "F", "kind": ")") + c.kind + "\"}";
        auto form = FormLoader::fromText(formWith(object));
        auto report = host::report::parseReport(reportWith(object));
        EXPECT_EQ(bool(form), c.inForms) << c.kind << ": " << (form ? "" : form.reason());
        EXPECT_EQ(bool(report), c.inReports) << c.kind << ": " << (report ? "" : report.reason());
        // This is checked on every refusal, so a form that turns an object down for another reason
        // cannot pass as one that does not hold the kind.
        if (!form) {
            EXPECT_NE(form.reason().find("unknown kind"), std::string::npos) << form.reason();
        }
        if (!report) {
            EXPECT_NE(report.reason().find("unknown kind"), std::string::npos) << report.reason();
        }
    }
}

// One object goes three ways: loaded as a form, opened as a design, and written and read back as a
// report. Its kind is in mixed case, its font size is 500 and its alignment is "middle", the
// values the first test tries one by one.
TEST(ObjectStyle, WhatEitherReaderTookSavesBackAsWritten) {
    const std::string object =
        R"({"name": "A", "kind": "Text", "x": 10, "y": 20, "w": 300, "h": 40, "text": "Hi", "font": {"size": 500}, "align": "middle"})";

    auto form = FormLoader::fromText(formWith(object));
    ASSERT_TRUE(form) << form.reason();
    // The pointer is borrowed from the loaded form, which must stay alive while it is used.
    const host::ui::UIObject* a = (*form)->page()->children().at(0).get();
    EXPECT_EQ(a->kind(), host::ObjectKind::Text);
    EXPECT_EQ(a->font.points, 500);
    EXPECT_EQ(a->alignment, "middle");
    EXPECT_EQ(a->rect.x, 10);
    EXPECT_EQ(a->rect.w, 300);
    // The design is handed the form loader as its check, so what it opens is judged by the same
    // rules as a form that is run.
    auto design = host::design::FormDesign::fromText(formWith(object), [](const std::string& text) -> host::Result<> {
        HOST_TRY(FormLoader::fromText(text));
        return {};
    });
    ASSERT_TRUE(design) << design.reason();
    // The design keeps the object as JSON under its own keys. The kind is still "Text" as written,
    // although the loader above turned it into ObjectKind::Text.
    const auto& saved = host::design::findObject((*design)->document(), "A");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ((*saved)["kind"], "Text");
    EXPECT_EQ((*saved)["font"]["size"], 500);
    EXPECT_EQ((*saved)["align"], "middle");

    auto report = host::report::parseReport(reportWith(object));
    ASSERT_TRUE(report) << report.reason();
    // The written text need not look like the source. What must hold is that reading it and
    // writing it again changes nothing. Equal texts alone would also result if both writings
    // dropped a value, so the fields of the second reading are checked as well.
    const std::string text = host::report::reportToJson(*report);
    auto again = host::report::parseReport(text);
    ASSERT_TRUE(again) << again.reason() << "\n" << text;
    EXPECT_EQ(text, host::report::reportToJson(*again));
    const host::report::ReportObject& r = again->detail->objects.at(0);
    EXPECT_EQ(r.font.points, 500);
    EXPECT_EQ(r.alignment, "middle");
    EXPECT_EQ(r.text, "Hi");
}

// Every JSON file the host reads is measured for nesting before it is
// parsed, and a syntax error says where it is, whichever file it is.
TEST(JsonFiles, EveryReaderRefusesDeepNestingAndSaysWhereTheSyntaxBreaks) {
    // The brackets balance, so the text is valid JSON and its depth is all there is to refuse.
    const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');  // 2 MB
    const std::string deepReport =
        R"({"kind": "report", "dataModel": [{"table": ":db:t"}], "x": )" + deep + "}";
    const std::string deepObject = reportWith(R"({"name": "A", "kind": "text", "later": )" + deep + "}");
    const std::string deepForm = formWith(R"({"name": "A", "kind": "text", "later": )" + deep + "}");
    const std::string broken = "{\n  \"kind\": \"form\",\n  \"name\" \"x\"\n}";
    // This check passes any text, so a refusal by the design must come from its own reading of the
    // JSON.
    auto accept = [](const std::string&) -> host::Result<> { return {}; };
    struct Case {
        const char* what;
        host::Result<> outcome;
        const char* reason;
    };
    // The readers return results of different types. This keeps only success or the failure, so
    // that all of them fit in one table.
    auto asResult = [](const auto& r) -> host::Result<> {
        if (!r) return r.failure();
        return {};
    };
    const Case cases[] = {
        {"report, deep under an unknown key", asResult(host::report::parseReport(deepReport)), "its JSON is nested more than 200 deep"},
        {"report, deep inside an object", asResult(host::report::parseReport(deepObject)), "its JSON is nested more than 200 deep"},
        {"form, deep inside an object", asResult(FormLoader::fromText(deepForm)), "its JSON is nested more than 200 deep"},
        {"design, deep", asResult(host::design::FormDesign::fromText(deepForm, accept)), "its JSON is nested more than 200 deep"},
        {"form, broken", asResult(FormLoader::fromText(broken)), "the file is not valid JSON at line 3, column 12"},
        {"report, broken", asResult(host::report::parseReport(broken)), "the file is not valid JSON at line 3, column 12"},
        {"design, broken", asResult(host::design::FormDesign::fromText(broken, accept)), "the file is not valid JSON at line 3, column 12"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.outcome) << c.what;
        EXPECT_EQ(c.outcome.reason().rfind(c.reason, 0), 0u) << c.what << ": " << c.outcome.reason();
    }
}

}  // namespace
