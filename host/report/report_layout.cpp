// Cuts a report into pages by its bands' heights (no font metrics, the same
// pages on every desktop), and makes a page's texts only when it is shown.
#include "host/report/report_layout.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string_view>

#include "host/core/text.h"
#include "host/core/work_limits.h"

namespace host::report {

namespace {

constexpr long kProgressEvery = 4096;

// A computed text's result holds at most this many bytes: a longer one is cut
// at the start of a character and ended with "…" (within the limit).
constexpr std::size_t kMaxComputedBytes = 65536;

// A computed text's template with each {Word} replaced by its value, read
// once from left to right (a value is not read again as a template), and
// stopped as soon as the result is past the limit.
std::string fillTemplate(const std::string& text, const std::function<std::string(std::string_view)>& valueOf) {
    static constexpr std::string_view kEllipsis = "\xe2\x80\xa6";
    std::string out;
    for (std::size_t at = 0; at < text.size() && out.size() <= kMaxComputedBytes;) {
        const std::size_t open = text.find('{', at);
        const std::size_t close = open == std::string::npos ? std::string::npos : text.find('}', open);
        if (close == std::string::npos) {
            out.append(text, at, std::string::npos);
            break;
        }
        out.append(text, at, open - at);
        out += valueOf(std::string_view(text).substr(open + 1, close - open - 1));
        at = close + 1;
    }
    if (out.size() <= kMaxComputedBytes) return out;
    std::size_t cut = kMaxComputedBytes - kEllipsis.size();
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;  // inside a character
    out.resize(cut);
    out += kEllipsis;
    return out;
}

// How one object shows values, its formats looked up once (at their first
// use): an object with a named format shows dates, times and Logicals in
// it; one without, in the host's defaults of this moment.
class ValueFormat {
public:
    ValueFormat(const ReportObject& o, const Formats& formats) : o_(o), formats_(formats) {}

    std::string operator()(const Value& v) const {
        switch (v.kind()) {
            case Value::Kind::Blank:
            case Value::Kind::Undefined: return "";
            case Value::Kind::SmallInt:
            case Value::Kind::LongInt:
            case Value::Kind::Number: {
                if (!o_.format.empty()) return kUnformattable;
                if (o_.decimals < 0) return plainText(v);
                // numberOf is dereferenced without a test because only the three numeric kinds get
                // here.
                return fixedText(*numberOf(v), o_.decimals);
            }
            case Value::Kind::String: return o_.format.empty() ? v.asString() : kUnformattable;
            case Value::Kind::Date: return shown(0, v);
            case Value::Kind::Time: return shown(1, v);
            case Value::Kind::Logical: return shown(2, v);
        }
        return "";
    }

private:
    // A named format that does not fit the value shows the marker; a default
    // that does not, the plain text.
    std::string shown(int kind, const Value& v) const {
        // An empty spec is a possible answer of the lookup, so looked_ records separately that it
        // was done; otherwise a name without a spec would be looked up again for each value. The
        // index is 0 for dates, 1 for times and 2 for Logicals.
        if (!looked_[kind]) {
            looked_[kind] = true;
            const std::string name = !o_.format.empty() ? o_.format
                                     : kind == 0        ? formats_.dateDefault()
                                     : kind == 1        ? formats_.timeDefault()
                                                        : formats_.logicalDefault();
            specs_[kind] = formats_.spec(name);
        }
        const auto& spec = specs_[kind];
        auto s = spec ? Formats::apply(*spec, v) : std::nullopt;
        if (s) return *s;
        return o_.format.empty() ? plainText(v) : kUnformattable;
    }

    const ReportObject& o_;
    const Formats& formats_;
    mutable bool looked_[3] = {false, false, false};
    mutable std::optional<FormatSpec> specs_[3];
};

}  // namespace

std::string formatValue(const Value& v, const ReportObject& o, const Formats& formats) { return ValueFormat(o, formats)(v); }

// Sorts by top edge, then by left edge. Only equal tops make a line: an item at y 100 comes before
// one at y 101 whatever their x. Items at the same spot keep their order. The pointers go into
// `items` and last only as long as it is unchanged.
std::vector<const PageItem*> Page::textsInReadingOrder() const& {
    std::vector<const PageItem*> out;
    for (auto& i : items)
        if (i.kind == PageItem::Kind::Text) out.push_back(&i);
    std::stable_sort(out.begin(), out.end(), [](const PageItem* a, const PageItem* b) {
        return a->rect.y != b->rect.y ? a->rect.y < b->rect.y : a->rect.x < b->rect.x;
    });
    return out;
}

// ---------------------------------------------------------------- paging

std::size_t ReportLayout::planIndex(BandKind k, int group) {
    // The five fixed bands take 0 to 4 and each group the next two, so group 1 has its header at 7
    // and its footer at 8. make sizes plans_ to match, with 5 + 2 * groups entries.
    switch (k) {
        case BandKind::ReportHeader: return 0;
        case BandKind::PageHeader: return 1;
        case BandKind::Detail: return 2;
        case BandKind::PageFooter: return 3;
        case BandKind::ReportFooter: return 4;
        case BandKind::GroupHeader: return 5 + 2 * static_cast<std::size_t>(group);
        case BandKind::GroupFooter: return 6 + 2 * static_cast<std::size_t>(group);
    }
    return 0;
}

// Clears the group aggregates that start anew at `row`: those of the outermost group beginning
// there and of the groups inside it. With two groups, level 1 clears only the inner one's, and
// level 2 means that no group begins and clears nothing.
void ReportLayout::resetGroups(State& s, long row) const {
    int level = groupStart_[row];
    for (std::size_t k = 0; k < slots_.size(); ++k)
        if (slots_[k].over == Scope::Group && slots_[k].group >= level) s.acc[k].reset();
}

// Counts the records from nextRow up to but not including toRow. A record already counted is not
// counted again, so a group footer after its last detail band adds nothing. The reset comes before
// the add, so that a group's first record falls into the new count.
void ReportLayout::advance(State& s, long toRow) const {
    for (; s.nextRow < toRow; ++s.nextRow) {
        resetGroups(s, s.nextRow);
        for (std::size_t k = 0; k < slots_.size(); ++k) s.acc[k].add(data_->value(s.nextRow, slots_[k].field));
    }
}

// What showing a band does to the running aggregates: a detail band counts
// its record, a group footer everything up to its group's last record, a
// group header starts its group's counts.
void ReportLayout::act(State& s, const Placement& p) const {
    switch (static_cast<BandKind>(p.kind)) {
        case BandKind::Detail:
        case BandKind::GroupFooter: advance(s, p.row + 1); break;
        // The header belongs to the record that opens the group, which is not counted yet: records
        // before it are, then the counts are cleared. An aggregate over this group is therefore
        // still empty in its own header.
        case BandKind::GroupHeader:
            advance(s, p.row);
            resetGroups(s, p.row);
            break;
        case BandKind::ReportFooter: advance(s, data_->size()); break;
        default: break;
    }
}

class Pager {
public:
    Pager(ReportLayout& l) : l_(l), r_(*l.report_) {
        ph_ = r_.pageHeader ? r_.pageHeader->height : 0;
        pf_ = r_.pageFooter ? r_.pageFooter->height : 0;
        room_ = r_.paper.bodyHeight() - pf_;
        for (const auto& slot : l.slots_) {
            data::Accumulator::Options o;  // only Min and Max compare the values
            o.minMax = slot.function == data::AggregateKind::Min || slot.function == data::AggregateKind::Max;
            state_.acc.emplace_back(std::move(o));
        }
    }

    Result<> run(const Progress& progress) {
        const long n = l_.data_->size();
        const int groups = static_cast<int>(r_.groups.size());
        startPage();
        if (r_.reportHeader) single(BandKind::ReportHeader, 0, 0);
        for (long row = 0; row < n; ++row) {
            if (row % kProgressEvery == 0) {
                HOST_TRY(checkWork(held()));
                if (progress && !progress(row, n)) return fail("cancelled", FailureKind::Cancelled);
            }
            int level = l_.groupStart_[row];
            int closes = row + 1 < n ? l_.groupStart_[row + 1] : 0;
            for (int g = level; g < groups; ++g)
                if (r_.groups[g].newPage && bodyBands_ > 0) {
                    newPage();
                    break;
                }
            // Sums of band heights: many groups' bands of the largest height
            // a file may give are more than an int holds.
            long long headers = 0, footers = 0;
            bool keep = true;
            for (int g = level; g < groups; ++g) {
                headers += height(BandKind::GroupHeader, g);
                keep = keep && r_.groups[g].keepWithFirstRecord;
            }
            for (int g = closes; g < groups; ++g) footers += height(BandKind::GroupFooter, g);
            const long long detail = height(BandKind::Detail, 0);
            // Keep together what must go together, as much of it as an empty
            // page holds; headers that need not keep go first on their own.
            auto placeHeaders = [&] {
                for (int g = level; g < groups; ++g)
                    if (r_.groups[g].header) single(BandKind::GroupHeader, g, row);
            };
            if (!keep) placeHeaders();
            const long long kept = keep ? headers : 0;
            if (!roomFor(kept + detail + footers)) roomFor(kept + detail);
            if (keep) placeHeaders();
            single(BandKind::Detail, 0, row);
            for (int g = groups - 1; g >= closes; --g)
                if (r_.groups[g].footer) single(BandKind::GroupFooter, g, row);
        }
        if (r_.reportFooter) single(BandKind::ReportFooter, 0, n > 0 ? n - 1 : 0);
        finishPage();
        return {};
    }

private:
    // The bytes the report's records and its pages so far hold.
    std::size_t held() const {
        const std::size_t page = sizeof(ReportLayout::PageStart) + l_.slots_.size() * sizeof(data::Accumulator);
        return l_.data_->bytes() + l_.placements_.capacity() * sizeof(ReportLayout::Placement) +
               l_.pages_.capacity() * page;
    }

    int height(BandKind k, int g) const {
        const Band* b = l_.band(k, g);
        return b ? b->height : 0;
    }

    // The order matters: page aggregates are cleared before the state is saved, and the header is
    // placed after it. ReportLayout::page then starts from cleared page counts and finds the
    // header as the page's first placement.
    void startPage() {
        for (std::size_t k = 0; k < l_.slots_.size(); ++k)
            if (l_.slots_[k].over == Scope::Page) state_.acc[k].reset();
        l_.pages_.push_back({l_.placements_.size(), state_});
        y_ = 0;
        bodyBands_ = 0;
        if (r_.pageHeader) place(BandKind::PageHeader, 0, 0, ph_);
    }

    void finishPage() {
        if (r_.pageFooter) {
            y_ = room_;
            place(BandKind::PageFooter, 0, 0, pf_);
        }
    }

    void newPage() {
        finishPage();
        startPage();
    }

    // Goes by height alone, so bands of height 0 leave the page empty. bodyBands_ does count
    // those, but not the report header.
    bool empty() const { return y_ <= ph_; }

    // Makes room for `need` twips: on a new page when the rest of this one is
    // too small. False when not even an empty page holds it.
    bool roomFor(long long need) {
        if (need <= 0 || y_ + need <= room_) return true;
        if (need > room_ - ph_) return false;
        if (!empty()) newPage();
        return true;
    }

    void single(BandKind k, int g, long row) {
        const Band* b = l_.band(k, g);
        int h = b ? b->height : 0;
        // A band too high for any page still begins on a fresh one, so that as much of it as
        // possible shows before the cut below.
        if (!roomFor(h) && !empty()) newPage();
        if (y_ + h > room_) {
            int shown = room_ - y_;
            std::string name = r_.bandName(k, g);
            if (noticed_.insert(name).second)  // one notice a band
                l_.notices_.push_back("the band " + name + " is " + std::to_string(h) +
                                      " twips high, more than a page holds; it is cut at the page's foot (first on page " +
                                      std::to_string(l_.pages_.size()) + ")");
            h = shown;
        }
        if (k != BandKind::ReportHeader) ++bodyBands_;
        place(k, g, row, h);
    }

    void place(BandKind k, int g, long row, int h) {
        ReportLayout::Placement p{static_cast<std::uint8_t>(k), static_cast<std::int8_t>(g), y_, h,
                                  static_cast<std::uint32_t>(row)};
        // Each placement goes through act once, in the order it is stored. ReportLayout::page
        // depends on this to arrive at the same running values.
        l_.act(state_, p);
        l_.placements_.push_back(p);
        y_ += h;
    }

    ReportLayout& l_;
    const Report& r_;
    ReportLayout::State state_;
    int ph_ = 0, pf_ = 0, room_ = 0, y_ = 0;
    long bodyBands_ = 0;
    std::set<std::string> noticed_;
};

Result<ReportLayout> ReportLayout::make(const Report& report, const ReportData& data, const Progress& progress) {
    ReportLayout l;
    l.report_ = &report;
    l.data_ = &data;
    if (report.groups.size() > 100) return fail("a report has at most 100 group levels");
    const int groups = static_cast<int>(report.groups.size());

    // Where each object's field is, and a running value for each aggregate.
    l.plans_.resize(5 + 2 * static_cast<std::size_t>(groups));
    auto bind = [&](const std::optional<Band>& b, BandKind kind, int bandGroup) -> Result<> {
        if (!b) return {};
        BandPlan& plan = l.plans_[planIndex(kind, bandGroup)];
        plan.band = &*b;
        plan.cells.resize(b->objects.size());
        for (std::size_t k = 0; k < b->objects.size(); ++k) {
            const ReportObject& o = b->objects[k];
            if (o.kind != ObjectKind::Field && o.kind != ObjectKind::Aggregate) continue;
            auto f = data.find(o.field, o.table);
            if (!f) return fail("the object " + o.name + " names the field " + o.field + ", which its table lacks");
            plan.cells[k].field = *f;
            if (o.kind == ObjectKind::Field) continue;
            Slot s{*f, o.over, 0, o.function};
            if (o.function == data::AggregateKind::Avg && o.decimals < 0) {
                // Two decimals more than the most any of the field's values has.
                int most = 0;
                for (long i = 0; i < data.size(); ++i) most = std::max(most, decimalsOf(data.value(i, *f)));
                s.averageDecimals = std::min(most + 2, data::kMaxShownDecimals);
            }
            if (o.over == Scope::Group) {
                if (!o.group.empty()) {
                    s.group = -1;
                    for (int g = 0; g < groups; ++g)
                        if (textEquals(report.groups[g].field, o.group, true)) s.group = g;
                    if (s.group < 0) return fail("the aggregate " + o.name + " counts over the group " + o.group + ", which the report lacks");
                } else {
                    s.group = bandGroup >= 0 ? bandGroup : groups - 1;
                }
                if (groups == 0) s.over = Scope::Report;
            }
            plan.cells[k].slot = static_cast<int>(l.slots_.size());
            l.slots_.push_back(s);
        }
        return {};
    };
    HOST_TRY(bind(report.reportHeader, BandKind::ReportHeader, -1));
    HOST_TRY(bind(report.pageHeader, BandKind::PageHeader, -1));
    HOST_TRY(bind(report.detail, BandKind::Detail, -1));
    HOST_TRY(bind(report.pageFooter, BandKind::PageFooter, -1));
    HOST_TRY(bind(report.reportFooter, BandKind::ReportFooter, -1));
    for (int g = 0; g < groups; ++g) {
        HOST_TRY(bind(report.groups[g].header, BandKind::GroupHeader, g));
        HOST_TRY(bind(report.groups[g].footer, BandKind::GroupFooter, g));
    }

    // Where each group begins: the outermost level whose field changes.
    const long n = data.size();
    std::vector<FieldRef> groupFields;
    for (auto& g : report.groups) groupFields.push_back(*data.find(g.field, ""));
    l.groupStart_.assign(n, static_cast<std::uint8_t>(groups));
    if (n > 0) l.groupStart_[0] = 0;
    for (long i = 1; i < n; ++i) {
        for (int g = 0; g < groups; ++g) {
            long a = 0, b = 0;
            const Column& c = data.column(i - 1, groupFields[g], &a);
            data.column(i, groupFields[g], &b);
            if (!c.same(a, b)) {
                l.groupStart_[i] = static_cast<std::uint8_t>(g);
                break;
            }
        }
    }
    Pager pager(l);
    HOST_TRY(pager.run(progress));
    return l;
}

// ---------------------------------------------------------------- pages

Page ReportLayout::page(long n, const Formats& formats, const RunInfo& run) const {
    Page page;
    page.number = n;
    if (n < 1 || n > pageCount()) return page;
    const PageStart& start = pages_[n - 1];
    std::size_t end = n < pageCount() ? pages_[n].first : placements_.size();
    State s = start.state;
    const Paper& paper = report_->paper;
    const std::string count = std::to_string(pageCount());
    // Each object's formats, looked up once for the page.
    std::vector<std::vector<std::optional<ValueFormat>>> shows(plans_.size());
    auto formatOf = [&](std::size_t plan, std::size_t k) -> const ValueFormat& {
        auto& of = shows[plan];
        if (of.empty()) of.resize(plans_[plan].cells.size());
        if (!of[k]) of[k].emplace(plans_[plan].band->objects[k], formats);
        return *of[k];
    };
    std::size_t items = 0;
    for (std::size_t i = start.first; i < end; ++i) {
        const BandPlan& plan = plans_[planIndex(static_cast<BandKind>(placements_[i].kind), placements_[i].group)];
        items += plan.band ? plan.band->objects.size() : 0;
    }
    page.items.reserve(items);
    for (std::size_t i = start.first; i < end; ++i) {
        const Placement& p = placements_[i];
        act(s, p);
        const std::size_t bi = planIndex(static_cast<BandKind>(p.kind), p.group);
        const BandPlan& plan = plans_[bi];
        const Band* b = plan.band;
        if (!b) continue;
        for (std::size_t k = 0; k < b->objects.size(); ++k) {
            const ReportObject& o = b->objects[k];
            if (o.y >= p.h) continue;  // below the cut
            PageItem item;
            item.object = &o;
            item.rect = {paper.left + o.x, paper.top + p.y + o.y, o.w, std::min(o.h, p.h - o.y)};
            switch (o.kind) {
                case ObjectKind::Box: item.kind = PageItem::Kind::Box; break;
                case ObjectKind::Line: item.kind = PageItem::Kind::Line; break;
                case ObjectKind::Text: item.text = o.text; break;
                case ObjectKind::Field: item.text = formatOf(bi, k)(data_->value(p.row, plan.cells[k].field)); break;
                case ObjectKind::Aggregate: {
                    Value v = s.acc[plan.cells[k].slot].result(o.function);
                    int shown = slots_[plan.cells[k].slot].averageDecimals;
                    auto n = numberOf(v);
                    item.text = shown >= 0 && n && o.format.empty() ? fixedText(*n, shown) : formatOf(bi, k)(v);
                    break;
                }
                case ObjectKind::Computed: {
                    item.text = fillTemplate(o.text, [&](std::string_view word) -> std::string {
                        if (word == "PageNumber") return std::to_string(n);
                        if (word == "PageCount") return count;
                        if (word == "Title") return report_->title;
                        if (word == "Date") return formatOf(bi, k)(Value(run.date));
                        if (word == "Time") return formatOf(bi, k)(Value(run.time));
                        return "{" + std::string(word) + "}";  // the loader lets no other word in
                    });
                    break;
                }
                default: break;  // the loader lets no other kind into a report
            }
            page.items.push_back(std::move(item));
        }
    }
    return page;
}

}  // namespace host::report
