// A type-ahead keystroke in a file list of 1,000,000 .FSL names, as the
// launcher's list does it (its KeyChar handler finds the first name that
// begins with the letter and moves the list there; the list's Arrive
// handler reads the new name and works out its menu), timed from the key
// event to the list's new current row with its arrive handler run; against
// the index seek for the same letter on the same file.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "bench/form_fixture.h"
#include "bench/ratios.h"
#include "host/core/text.h"
#include "host/data/connection.h"
#include "host/data/cursor.h"
#include "host/data/filesystem.h"
#include "host/data/table.h"
#include "host/ui/binding.h"
#include "host/ui/form.h"
#include "host/ui/obj.h"

namespace {

using namespace host;
using namespace host::data;
using zorbel_bench::FormRuntime;
using zorbel_bench::Workspace;

constexpr int kNames = 1000000;

// The keyed list of names, written in one transaction in the table's own
// layout (its sort key filled by the host's folding function).
std::filesystem::path listTable(std::string* why) {
    static std::filesystem::path made;
    if (!made.empty()) return made;
    const auto file = Workspace::get().root() / "fsl_list.db";
    auto t = Table::create(file, {{"Name", {'A', 255}}});
    host::Result<> keyed = t ? t->index({"Name"}) : host::Result<>(t.failure());
    if (!keyed) return *why = keyed.reason(), std::filesystem::path();
    std::vector<std::string> names;
    names.reserve(kNames);
    for (int i = 0; i < kNames; ++i) {
        std::string n = Workspace::fileName(i);
        names.push_back(n.substr(0, n.rfind('.')) + ".FSL");
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return hostCompare(a, b) < 0;
    });
    Connection& c = t->connection();
    Transaction tx(c);
    auto statement = c.prepare("INSERT INTO records(c0, c0_key) VALUES(?1, host_fold(?1))");
    if (!statement) return *why = statement.reason(), std::filesystem::path();
    Stmt q = std::move(statement).value();
    for (const auto& n : names) {
        q.bindText(1, n);
        if (auto done = q.step(); !done) return *why = done.reason(), std::filesystem::path();
        q.reset();
    }
    q = Stmt();
    if (auto committed = tx.commit(); !committed) return *why = committed.reason(), std::filesystem::path();
    FormRuntime::writeForm("fsl_list", zorbel_bench::frameForm(":bench:fsl_list.db", false, "list"));
    return made = file;
}

// The launcher's two handlers of its file list, in the host's terms.
void registerList(ui::Runtime& rt) {
    rt.code().add("list", [](ui::Form& form, ui::UnitBinder& b) {
        b.on("FSelect.FSRecord.Name", ui::EventKind::KeyChar, [&form](ui::Event& e) {
            const std::string ch = e.Char();
            data::TCursor tc;
            ui::Obj list(&form, form.object("FSelect"));
            if (!list.attachCursor(tc)) return;
            if (tc.locatePattern("Name", Upper(ch) + "..")) {
                list.moveToRecord(tc);
                e.DisableDefault();
            }
        });
        b.on("FSelect.FSRecord.Name", ui::EventKind::Arrive, [&form](ui::Event& e) {
            const Value name = form.value(*e.target());
            auto parts = splitFullFileName(plainText(name));
            benchmark::DoNotOptimize(parts["EXT"].size());
        });
        return std::make_unique<ui::CodeUnit>();
    });
}

// `letter` typed while the list stands on its first record (or, for a
// letter found at the start, on its last).
void typeAhead(benchmark::State& state, std::string letter, bool fromEnd) {
    std::string why;
    if (listTable(&why).empty()) return state.SkipWithError(why.c_str());
    FormRuntime fr;
    registerList(*fr.rt);
    ui::FormHandle h(*fr.rt);
    if (!h.Open(":bench:fsl_list")) return state.SkipWithError("the list form does not open");
    ui::Form& f = *h.form();
    ui::UIObject* frame = f.object("FSelect");
    ui::Binding* b = f.binding(*frame);
    const std::string lower = Lower(letter);
    long row = 0;
    // The first keystroke after the list was written makes the view's
    // sampled positions (one walk of the index); it is timed on its own.
    if (!f.action(*frame, fromEnd ? ui::DataAction::DataEnd : ui::DataAction::DataBegin).ok())
        return state.SkipWithError("the list does not go to its first or last row");
    const auto t0 = std::chrono::steady_clock::now();
    f.keyPress({static_cast<int>(letter[0]), lower});
    state.counters["first_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    for (auto _ : state) {
        state.PauseTiming();
        const bool moved = f.action(*frame, fromEnd ? ui::DataAction::DataEnd : ui::DataAction::DataBegin).ok();
        state.ResumeTiming();
        if (!moved) {
            state.SkipWithError("the list does not go to its first or last row");
            break;
        }
        f.keyPress({static_cast<int>(letter[0]), lower});
        row = b->currentRow();
    }
    state.counters["row"] = static_cast<double>(row);
}

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

void indexSeek(benchmark::State& state, std::string letter) {
    std::string why;
    const auto file = listTable(&why);
    if (file.empty()) return state.SkipWithError(why.c_str());
    sqlite3* raw = nullptr;
    sqlite3_open(file.c_str(), &raw);
    std::unique_ptr<sqlite3, DbCloser> db(raw);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(raw, "SELECT c0 FROM records WHERE c0_key >= ? ORDER BY c0_key, c0 LIMIT 1", -1, &s, nullptr);
    std::unique_ptr<sqlite3_stmt, StmtFinalizer> q(s);
    const std::string key = Lower(letter);
    std::string name;
    for (auto _ : state) {
        sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (sqlite3_step(s) == SQLITE_ROW) name.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_reset(s);
        benchmark::DoNotOptimize(name.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<zorbel_bench::Target> targets;
    // "Alpha..." begin the list, "lager..." and "MAIN..." sit in its middle, "Zeta..." end it.
    for (auto [where, letter] : {std::pair{"start", "A"}, std::pair{"middle", "L"}, std::pair{"end", "Z"}}) {
        const std::string w = where;
        benchmark::RegisterBenchmark(("type_ahead_keystroke/" + w).c_str(), typeAhead, std::string(letter),
                                     w == "start")
            ->UseRealTime();
        benchmark::RegisterBenchmark(("index_seek/" + w).c_str(), indexSeek, std::string(letter))->UseRealTime();
        targets.push_back({"type_ahead_keystroke/" + w, "index_seek/" + w, 3.0});
    }
    return zorbel_bench::runWithRatios(argc, argv, targets);
}
