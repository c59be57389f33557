// Sampled record positions of one view of a table (the whole table, or the
// records a filter shows): the order key of about every kSpacing-th record
// with its record number, and the number of records, valid for one change
// stamp of the file. They are made by one read of the view in its order
// (an index walk: no comparison per row), shared by every cursor of the
// process on that view, and patched by a cursor's own insert or delete so
// that a write does not cost a new walk. A record's number is then the
// number of the sample at or before its key (a binary search) plus its
// distance from that sample (at most a few dozen rows read on).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/data/stored_value.h"
#include "host/data/structure.h"

namespace host::data {

class PositionSamples {
public:
    static constexpr long kSpacing = 64;

    PositionSamples(unsigned long stamp, std::vector<bool> hostText) : stamp_(stamp), hostText_(std::move(hostText)) {}

    unsigned long stamp() const { return stamp_; }
    long count() const { return count_; }

    // While the view is read in order: each record's key, one after the other.
    void add(const OrderKey& k) {
        if (count_ % kSpacing == 0) samples_.push_back({k, count_ + 1});
        ++count_;
    }
    // Whether the next record's key is kept (else it is only counted, by
    // add() or skip()).
    bool sampledNext() const { return count_ % kSpacing == 0; }
    void skip() { ++count_; }

    struct Sample {
        OrderKey key;
        long recNo = 0;
    };
    // The last sample whose key is at or before `k`; nullopt when `k` comes
    // before every sample (so before record 1 or at it).
    std::optional<Sample> atOrBefore(const OrderKey& k) const;
    // The sample nearest to record number n at or before it; nullopt when none.
    std::optional<Sample> nearestBefore(long n) const;
    // The record number of the sample after the one at `recNo`, or count()+1.
    long nextSampleAfter(long recNo) const;

    // Patches the samples for a record put in (at the key's place) or taken
    // out, written by this process while the samples were valid; `stamp` is
    // the file's stamp after that write. False when the patching makes the
    // samples too sparse: then they are to be made anew.
    bool inserted(const OrderKey& k, unsigned long stamp);
    // For a write that left the view's order as it was.
    bool restamp(unsigned long stamp) {
        stamp_ = stamp;
        noted_.clear();  // their values may have changed
        return true;
    }
    bool removed(const OrderKey& k, unsigned long stamp);

    // The numbers last worked out for records found by key, kept for the
    // other cursors of the view: the list a type-ahead moves asks for the
    // record its search found, by number.
    struct Noted {
        OrderKey key;
        long recNo = 0;
        Record record;
    };
    void noteNumber(const OrderKey& k, long recNo, Record r);
    const Noted* noted(long recNo) const;
    std::optional<long> numberNoted(const OrderKey& k) const;

private:
    std::size_t firstAfter(const OrderKey& k) const;  // index of the first sample with key > k
    bool sparse() const;

    unsigned long stamp_;
    std::vector<bool> hostText_;
    long count_ = 0;
    std::vector<Sample> samples_;
    static constexpr std::size_t kNoted = 4;
    std::vector<Noted> noted_;  // most recent last
};

// The samples of the views of the process, by file, view and stamp. `view`
// names the file and the filter (viewOf gives it).
std::string viewOf(const std::filesystem::path& tableFile, const OrderKey& filterKey);
std::shared_ptr<PositionSamples> findPositions(const std::string& view, unsigned long stamp);
void keepPositions(const std::string& view, std::shared_ptr<PositionSamples> samples);
void dropPositions(const std::string& view);

}  // namespace host::data
