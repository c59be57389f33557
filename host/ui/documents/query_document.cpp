// Executing a saved query file: the answer written to :work:answer and shown
// in the table view titled "Answer" (see query_document.h).
#include "host/ui/documents/query_document.h"


#include "host/core/whole_file.h"
#include "host/data/host_names.h"
#include "host/query/query.h"
#include "host/ui/documents/table_view.h"
#include "host/ui/runtime.h"

namespace host::ui {

namespace {

// Query files far larger than any written by hand are refused unread.
constexpr std::uintmax_t kMaxQueryFileSize = 1 << 20;

// Runs a saved query from its file to a visible result. The file's text is read under a size limit
// and parsed, then the query gets its case setting, limits and answer place, all before it is
// executed. Its outcome decides the end: an answer opens in the table view, while a query that
// only changed tables gives a notice with the counts. A failure to read, parse or execute returns
// at once as the Result's reason.
Result<std::string> readQueryFile(const Runtime& rt, const std::string& name) {
    auto file = rt.resolve(name, kQueryExt);
    if (!file) return fail("the query " + name + " cannot be reached (unknown alias or empty name)");
    FileText read = readWholeFile(*file, kMaxQueryFileSize);
    switch (read.fault) {
        case FileText::Fault::None: break;
        case FileText::Fault::Missing: return fail("there is no query file " + file->string());
        case FileText::Fault::TooLarge: return fail("the query file " + file->string() + " is too large for a query");
        case FileText::Fault::Unreadable: return fail("the query file " + file->string() + " could not be read");
    }
    return std::move(read.text);
}

std::string counted(long n, const char* what) {
    return std::to_string(n) + (n == 1 ? " record " : " records ") + what;
}

}  // namespace

// Zero counts are left out: 2 deleted, 0 inserted and 1 changed give "2 records deleted, 1 record
// changed". When all are zero the text is "0 records changed", so the notice is never empty.
std::string changeCountText(long deleted, long inserted, long changed) {
    std::string text;
    auto add = [&](long n, const char* what) {
        if (n == 0) return;
        text += (text.empty() ? "" : ", ") + counted(n, what);
    };
    add(deleted, "deleted");
    add(inserted, "inserted");
    add(changed, "changed");
    return text.empty() ? counted(0, "changed") : text;
}

Result<> executeQueryFile(Runtime& rt, const std::string& name, const query::QueryLimits* limits) {
    auto text = readQueryFile(rt, name);
    HOST_TRY(text);
    auto query = query::Query::parse(*text);
    HOST_TRY(query);
    query->setIgnoreCase(rt.IsIgnoreCaseInStringCompares());
    if (limits) query->setLimits(*limits);
    auto answerFile = rt.resolve(kAnswerTable, data::kTableExt);
    // An undefined :work: does not end the call here; the failure is handed to the query in place
    // of a path.
    Result<std::filesystem::path> answerPlace =
        answerFile ? Result<std::filesystem::path>(*answerFile)
                   : fail("the working folder :work: is not defined, so the answer has no place");
    // The open Answer view goes before its table is replaced.
    query->answerTo(std::move(answerPlace), [&rt] {
        // The windows are walked in a copy of the list, so closing one cannot disturb the loop.
        // The view is known by its host name, so table views of other tables stay open.
        for (const auto& w : std::vector(rt.windows()))
            if (isTableView(*w) && w->hostName == kAnswerTable) rt.closeForm(*w);
    });
    HOST_TRY(query->executeQBE(rt.names()));
    const query::QueryOutcome& out = query->outcome();
    // Nothing was checked for an answer, so there is no table to show and the counts are the whole
    // result.
    if (!out.checked) {
        rt.desktop().notice(changeCountText(out.deleted, out.inserted, out.changed));
        return {};
    }
    return rt.showTableView(kAnswerTable, kAnswerTitle);
}

}  // namespace host::ui
