// How the main window reads a directory entry: the search-path prefix, and
// the chooser's kind word, listing prefix and file pattern.
#include <gtest/gtest.h>

#include "host/ui/runtime.h"
#include "mainwindow/main_window.h"

namespace {

TEST(DirectoryEntry, SearchPathPrefix) {
    const std::pair<const char*, const char*> cases[] = {
        {"Form (:Form:)", ":Form:"},   {"Program (:util:)", ":util:"}, {"Query (:util:)", ":util:"},
        {"Report (:form:)", ":form:"}, {"Table (:db:)", ":db:"},       {":form:", ":form:"},
        {":db:", ":db:"},              {":lib:", ":lib:"},             {":util:", ":util:"},
        {"(:db:)", "(:db:)"},          // "(" first: the whole entry
        {"T(:db:)", "T(:db:)"},        // "(" second: the whole entry
        {"Table (:db:", ":db"},        // the last character goes all the same
        {"Table (:db: new)", ":db:"},  // cut at the blank
        {"Table ( :db:)", ""},         // the blank comes first
        {"Table (x", ""},              // no character is taken
        {"/data/my files/", "/data/my"},
        {"Table (", ""},               // "(" last: asks for -1 characters
        {"", ""},
    };
    for (auto& [entry, prefix] : cases) EXPECT_EQ(prefix, launcher::searchPathPrefix(entry)) << entry;
}

TEST(DirectoryEntry, KindWordListingPrefixAndPattern) {
    host::ui::Runtime rt{host::data::Aliases()};
    struct Case {
        const char* entry;
        const char* kind;
        const char* prefix;
        const char* pattern;
    };
    const Case cases[] = {
        {"Form (:Form:)", "Form", ":Form:", "f?l"},
        {"Table (:db:)", "Table", ":db:", "db*"},
        {"Reports (:form:)", "Reports", ":form:", "r?l"},
        {"Bibliotheken (:lib:)", "Bibliotheken", ":lib:", "l?l"},
        {"Programme (:util:)", "Programme", ":util:", "s?l"},
        {"Abfrage (:util:)", "Abfrage", ":util:", "qbe"},
        {":form:", ":form:", ":form:", "*"},                 // bare: both the whole entry
        {"Misc (:lib:)", "Misc", ":lib:", "*"},              // a word not in the table
        {"Form", "Form", "Form", "f?l"},                     // only a kind word
        {"T(:db:)", "T(:db:)", "T(:db:)", "*"},              // "(" in position 2
        {"Form  (:form:)", "Form ", ":form:", "*"},          // two blanks: the word keeps one
        {"Form(:form:)", "For", ":form:", "*"},              // no blank: the word loses a letter
        {"Table (:db: x", "Table", ":db: ", "db*"},          // the last character goes, ")" or not
        {"form (:form:)", "form", ":form:", "*"},            // case counts while the setting is off
        {"", "", "", "*"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.kind, launcher::kindWord(c.entry)) << c.entry;
        EXPECT_EQ(c.prefix, launcher::listingPrefix(c.entry)) << c.entry;
        EXPECT_EQ(c.pattern, launcher::filePattern(launcher::kindWord(c.entry), rt)) << c.entry;
    }
    rt.IgnoreCaseInStringCompares(true);
    EXPECT_EQ("f?l", launcher::filePattern("form", rt));
}

}  // namespace
