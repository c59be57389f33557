// Form files past the loader's limits fail to load with the reason instead
// of exhausting the stack or overflowing: objects nested too deep, too many
// objects, JSON nested too deep wherever it is, a page too large.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/result_check.h"
#include "host/ui/form_file.h"

namespace {

using host::ui::FormLoader;
using host::ui::kMaxFormObjects;
using host::ui::kMaxObjectNesting;

// A form whose page holds one box, holding one box, ... `depth` boxes deep.
std::string nestedForm(int depth) {
    std::string s = R"({"kind": "form", "page": {"w": 100, "h": 100, "objects": [)";
    for (int i = 0; i < depth; ++i) s += R"({"name": "b)" + std::to_string(i) + R"(", "kind": "box", "objects": [)";
    for (int i = 0; i < depth; ++i) s += "]}";
    return s + "]}}";
}

// A form whose page holds `count` boxes side by side.
std::string flatForm(long count) {
    std::string s = R"({"kind": "form", "page": {"w": 100, "h": 100, "objects": [)";
    for (long i = 0; i < count; ++i) s += (i ? "," : "") + std::string(R"({"name": "b)") + std::to_string(i) + R"(", "kind": "box"})";
    return s + "]}}";
}

TEST(FormFile, LimitsOfNestingAndCount) {
    struct Case {
        const char* what;
        std::string text;
        const char* reason;  // "" when the form loads
    };
    const Case cases[] = {
        {"as deep as allowed", nestedForm(kMaxObjectNesting), ""},
        {"one level deeper", nestedForm(kMaxObjectNesting + 1), "nested more than 64 deep"},
        {"20,000 levels", nestedForm(20000), "its JSON is nested more than 200 deep"},
        {"as many objects as allowed", flatForm(kMaxFormObjects), ""},
        {"one object more", flatForm(kMaxFormObjects + 1), "more than 10000 objects"},
        {"deep JSON lists in place of objects",
         R"({"kind": "form", "page": {"w": 1, "h": 1, "objects": [)" + std::string(200000, '[') +
             std::string(200000, ']') + "]}}",
         "its JSON is nested more than 200 deep"},
        {"deep lists under a key the loader does not read",
         R"({"kind": "form", "later": )" + std::string(300, '[') + std::string(300, ']') +
             R"(, "page": {"w": 1, "h": 1}})",
         "its JSON is nested more than 200 deep"},
        {"a page past the twips a page may have", R"({"kind": "form", "page": {"w": 2147483647, "h": 100}})",
         "\"w\" of the page must be from -16777216 to 16777216 twips"},
        {"brackets inside texts do not count",
         R"({"kind": "form", "title": ")" + std::string(300, '[') + R"(\"{", "page": {"w": 1, "h": 1}})", ""},
    };
    for (const Case& c : cases) {
        auto form = FormLoader::fromText(c.text);
        const std::string why = form ? "" : form.reason();
        if (*c.reason == '\0') {
            EXPECT_TRUE(form) << c.what << ": " << why;
        } else {
            EXPECT_FALSE(form) << c.what;
            EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        }
    }
    // An object of a later kind, which a design shows as a placeholder.
    auto later = FormLoader::fromText(
        R"({"kind": "form", "page": {"w": 100, "h": 100, "objects": [{"name": "A", "kind": "hologram", "x": 2147483647}]}})",
        FormLoader::Tolerance::Design);
    ASSERT_FALSE(later);
    EXPECT_EQ(later.reason(), "\"x\" of the object A must be from -16777216 to 16777216 twips");
}

}  // namespace
