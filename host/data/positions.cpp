// Sampled record positions of one view of a table, made by one read in order and
// shared by its cursors, so a move to a record number reads near it, not from the start.
#include "host/data/positions.h"

#include <algorithm>
#include <list>
#include <mutex>

namespace host::data {

// Since upper_bound passes over equal keys, a sample with k's own key lies just before the index
// given, so callers find it at index - 1. The search relies on samples_ being in compareKeys
// order.
std::size_t PositionSamples::firstAfter(const OrderKey& k) const {
    auto it = std::upper_bound(samples_.begin(), samples_.end(), k, [&](const OrderKey& key, const Sample& s) {
        return compareKeys(key, s.key, hostText_) < 0;
    });
    return static_cast<std::size_t>(it - samples_.begin());
}

std::optional<PositionSamples::Sample> PositionSamples::atOrBefore(const OrderKey& k) const {
    std::size_t i = firstAfter(k);
    if (i == 0) return std::nullopt;
    return samples_[i - 1];
}

// With samples at 1, 65 and 129 and n = 100, the search stops at 129 and the step back gives 65.
std::optional<PositionSamples::Sample> PositionSamples::nearestBefore(long n) const {
    auto it = std::upper_bound(samples_.begin(), samples_.end(), n,
                               [](long recNo, const Sample& s) { return recNo < s.recNo; });
    if (it == samples_.begin()) return std::nullopt;
    return *(it - 1);
}

long PositionSamples::nextSampleAfter(long recNo) const {
    auto it = std::upper_bound(samples_.begin(), samples_.end(), recNo,
                               [](long n, const Sample& s) { return n < s.recNo; });
    return it == samples_.end() ? count_ + 1 : it->recNo;
}

// Sparse means a gap of more than 256 records. Starting prev at 1 counts a lost first sample as a
// gap, and the end is measured against count_ + 1: a last sample at 65 with 321 records gives 322
// - 65 = 257, so true.
bool PositionSamples::sparse() const {
    long prev = 1;
    for (const auto& s : samples_) {
        if (s.recNo - prev > 4 * kSpacing) return true;
        prev = s.recNo;
    }
    return count_ + 1 - prev > 4 * kSpacing;
}

// An entry for the same number or key goes first, so noting a record again in a full list does not
// push out another one. The loop must stop after erase, which invalidates the iterator.
void PositionSamples::noteNumber(const OrderKey& k, long recNo, Record r) {
    for (auto it = noted_.begin(); it != noted_.end(); ++it)
        if (it->recNo == recNo || it->key == k) {
            noted_.erase(it);
            break;
        }
    if (noted_.size() == kNoted) noted_.erase(noted_.begin());
    noted_.push_back({k, recNo, std::move(r)});
}

// The pointer leads into noted_, so it holds only until the next noteNumber, restamp, inserted or
// removed.
const PositionSamples::Noted* PositionSamples::noted(long recNo) const {
    for (const auto& s : noted_)
        if (s.recNo == recNo) return &s;
    return nullptr;
}

std::optional<long> PositionSamples::numberNoted(const OrderKey& k) const {
    for (const auto& s : noted_)
        if (s.key == k) return s.recNo;
    return std::nullopt;
}

bool PositionSamples::inserted(const OrderKey& k, unsigned long stamp) {
    stamp_ = stamp;
    noted_.clear();
    ++count_;
    // A record put in between samples 65 and 129 moves the latter to 130. The new record gets no
    // sample itself, so gaps grow with insertions until sparse() reports it.
    for (std::size_t i = firstAfter(k); i < samples_.size(); ++i) ++samples_[i].recNo;
    return !sparse();
}

bool PositionSamples::removed(const OrderKey& k, unsigned long stamp) {
    stamp_ = stamp;
    noted_.clear();
    --count_;
    std::size_t i = firstAfter(k);
    // A sample of the removed record has to go with it. Erasing moves the later ones down a place,
    // hence --i: with 1, 65, 129 and record 65 removed, i goes from 2 to 1 and 129 becomes 128.
    if (i > 0 && compareKeys(samples_[i - 1].key, k, hostText_) == 0) {
        samples_.erase(samples_.begin() + static_cast<long>(i - 1));
        --i;
    }
    for (; i < samples_.size(); ++i) --samples_[i].recNo;
    return !sparse();
}

// Making the path absolute and normal lets different spellings of it share one view; symbolic
// links are not resolved.
std::string viewOf(const std::filesystem::path& tableFile, const OrderKey& filterKey) {
    std::error_code ec;
    std::string v = std::filesystem::absolute(tableFile, ec).lexically_normal().string();
    for (const StoredValue& sv : filterKey)
        v += '\x1f' + std::to_string(sv.type) + ':' + std::to_string(sv.integer) + ':' + std::to_string(sv.real) +
             ':' + sv.bytes;
    return v;
}

namespace {

constexpr std::size_t kViewsKept = 8;
// Guards the list, not the samples it points to, which callers go on using after the lock is
// released.
std::mutex viewsMutex;
std::list<std::pair<std::string, std::shared_ptr<PositionSamples>>> views;  // most recent first

}  // namespace

std::shared_ptr<PositionSamples> findPositions(const std::string& view, unsigned long stamp) {
    std::lock_guard<std::mutex> lock(viewsMutex);
    for (auto it = views.begin(); it != views.end(); ++it) {
        if (it->first != view) continue;
        // Another stamp means the file has changed since, so the entry is dropped at once; a
        // cursor still holding the pointer keeps its samples alive.
        if (it->second->stamp() != stamp) {
            views.erase(it);
            return nullptr;
        }
        views.splice(views.begin(), views, it);
        return views.front().second;
    }
    return nullptr;
}

void keepPositions(const std::string& view, std::shared_ptr<PositionSamples> samples) {
    std::lock_guard<std::mutex> lock(viewsMutex);
    views.remove_if([&](const auto& e) { return e.first == view; });
    views.emplace_front(view, std::move(samples));
    while (views.size() > kViewsKept) views.pop_back();
}

void dropPositions(const std::string& view) {
    std::lock_guard<std::mutex> lock(viewsMutex);
    views.remove_if([&](const auto& e) { return e.first == view; });
}

}  // namespace host::data
