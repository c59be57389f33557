// The layout engine: cuts a report into pages. Bands keep the heights the
// file gives them, so paging is arithmetic on heights and needs no font
// metrics; every desktop gets the same pages. Paging keeps, per page, where
// its bands stand and the running aggregates at its start; a page's texts are
// made (values formatted) only when the page is shown or exported.
//
// Rules: a band that does not fit on the rest of the page goes to the next;
// the page footer always fits (its room is kept free on every page); a group
// header that keeps with its first record goes to the next page with it; a
// group footer goes with its group's last record; a group with `newPage`
// starts on a new page. A band taller than a page is cut at the page's foot
// (with a notice); a keep-together that can't hold on an empty page gives
// way, so layout always ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/formats.h"
#include "host/core/result.h"
#include "host/data/aggregate.h"
#include "host/report/report.h"
#include "host/report/report_data.h"

namespace host::report {

// When the report runs: what {Date} and {Time} give.
struct RunInfo {
    Date date;
    TimeOfDay time;
};

// What a value shows when it cannot be formatted (a date format on a number).
inline constexpr const char* kUnformattable = "###";

// One thing painted on a page, in twips from the paper's top-left corner.
struct PageItem {
    enum class Kind { Text, Box, Line };
    Kind kind = Kind::Text;
    host::Rect rect;
    const ReportObject* object = nullptr;  // its font, fill, frame, colour and alignment
    std::string text;
};

struct Page {
    long number = 0;
    std::vector<PageItem> items;  // in painting order
    // The texts top to bottom, left to right. They point into the page, so a
    // page about to go (a temporary) gives none.
    std::vector<const PageItem*> textsInReadingOrder() const&;
    std::vector<const PageItem*> textsInReadingOrder() const&& = delete;
};

class ReportLayout {
public:
    // Pages the report; `data` and `report` must outlive the layout. Fails
    // for an aggregate of a group the report lacks, or "cancelled".
    static Result<ReportLayout> make(const Report& report, const ReportData& data, const Progress& progress = {});

    long pageCount() const { return static_cast<long>(pages_.size()); }
    // Page n (1-based), its values formatted with the host's formats.
    Page page(long n, const Formats& formats, const RunInfo& run) const;
    // Bands cut at the page's foot, one line each.
    const std::vector<std::string>& notices() const { return notices_; }

private:
    struct Slot {  // one aggregate object's running value
        FieldRef field;
        Scope over = Scope::Report;
        int group = 0;
        data::AggregateKind function = data::AggregateKind::Sum;
        int averageDecimals = -1;  // an average without set decimals: the decimals it shows
    };
    // What each object of a band reads: a field of the data, or the running
    // value of an aggregate (slot).
    struct Cell {
        FieldRef field;
        int slot = -1;
    };
    struct BandPlan {
        const Band* band = nullptr;
        std::vector<Cell> cells;  // one per object
    };
    struct State {
        std::vector<data::Accumulator> acc;
        long nextRow = 0;  // rows before it have been counted
    };
    struct Placement {
        std::uint8_t kind;   // BandKind
        std::int8_t group;   // for group bands
        std::int32_t y;      // from the top of the page's body
        std::int32_t h;      // the part shown (less than the band's height when cut)
        std::uint32_t row;   // the record it belongs to
    };
    struct PageStart {
        std::size_t first;  // its first placement
        State state;
    };

    static std::size_t planIndex(BandKind k, int group);
    const Band* band(BandKind k, int group) const { return plans_[planIndex(k, group)].band; }
    void act(State& s, const Placement& p) const;
    void advance(State& s, long toRow) const;
    void resetGroups(State& s, long row) const;

    const Report* report_ = nullptr;
    const ReportData* data_ = nullptr;
    std::vector<Slot> slots_;
    std::vector<BandPlan> plans_;  // by planIndex
    std::vector<std::uint8_t> groupStart_;  // per record: the outermost group level that starts there
    std::vector<Placement> placements_;
    std::vector<PageStart> pages_;
    std::vector<std::string> notices_;
    friend class Pager;
};

// A value as a report object shows it: dates, times and Logicals with the
// object's named format or the host's default, numbers with the object's
// decimals; kUnformattable when the value and the format don't fit.
std::string formatValue(const Value& v, const ReportObject& o, const Formats& formats);

}  // namespace host::report
