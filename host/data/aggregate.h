// Aggregates over host values: Sum, Count, Avg, Min and Max, the one
// aggregation engine of the host (reports use it for their running totals;
// saved queries use it for their calculated answers). An accumulator takes
// values one at a time and can be read at any moment; blanks are skipped.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/core/value.h"

namespace host::data {

enum class AggregateKind { Sum, Count, Avg, Min, Max };

// The host's names: "Sum", "Count", "Avg", "Min", "Max" (letter case ignored).
std::optional<AggregateKind> aggregateFromName(const std::string& name);
const char* aggregateName(AggregateKind k);

// Orders two values of the same kind as the host does: numbers by value
// (SmallInt, LongInt and Number alike), texts with letter case folded first,
// then exactly, dates and times in time order, False before True. Blank comes
// before everything. Values of different kinds order by kind.
int compareValues(const Value& a, const Value& b);

// The same order for two values of one kind (numbers of any width being one
// kind); with ignoreCase, texts that differ only in letter case are equal.
// nullopt for values of different kinds, and for blank or undefined ones.
std::optional<int> compareLikeValues(const Value& a, const Value& b, bool ignoreCase = false);

class Accumulator {
public:
    // Reports take the defaults; saved queries sum to 0 over nothing, skip
    // empty texts as blank and order Min and Max under their case setting.
    struct Options {
        // Keeps the least and the greatest value (each value added is
        // compared with both); without, Min and Max give blank.
        bool minMax = true;
        // Sum gives 0 rather than blank when no number was added.
        bool zeroSum = false;
        // An empty text is skipped like a blank.
        bool emptyTextIsBlank = false;
        // How Min and Max order two values (negative, 0, positive);
        // compareValues when not given.
        std::function<int(const Value&, const Value&)> order;
    };
    Accumulator() = default;
    explicit Accumulator(Options options) : options_(options) {}

    // Adds one value: blanks are skipped; Count counts every other value;
    // Sum and Avg take the numbers (texts, dates and Logicals they skip);
    // Min and Max take any kind.
    void add(const Value& v);
    // Adds a number to Count, Sum and Avg only (an accumulator without
    // Min and Max takes numbers so, as SQL hands them over).
    void addNumber(double n);
    // Starts again from nothing, with the same options.
    void reset() { *this = Accumulator(options_); }

    long count() const { return count_; }
    // The aggregate's value now: Count a LongInt; Sum and Avg a Number to 15
    // significant digits (blank when no number was added, or 0 for Sum with
    // zeroSum); Min and Max the value added (blank for none).
    Value result(AggregateKind k) const;

private:
    void sumNumber(double n);
    Options options_;
    long count_ = 0;
    long numbers_ = 0;
    double sum_ = 0;
    double lost_ = 0;  // what the additions to sum_ rounded away
    Value min_, max_;
};

}  // namespace host::data
