#include "host/data/aggregate.h"

#include <gtest/gtest.h>

#include <vector>

namespace host::data {
namespace {

Value sumOf(const std::vector<double>& numbers, AggregateKind kind = AggregateKind::Sum) {
    Accumulator a;
    for (double n : numbers) a.add(Value(n));
    return a.result(kind);
}

// Sums and averages come out as the decimal figures they stand for: what the
// binary additions round away neither shows in the text nor piles up over a
// long column.
TEST(Accumulator, SumsAndAveragesKeepFifteenSignificantDigits) {
    struct Case {
        const char* what;
        std::vector<double> numbers;
        AggregateKind kind;
        const char* text;
    } cases[] = {
        {"tenths", {0.1, 0.2}, AggregateKind::Sum, "0.3"},
        {"amounts of two decimals", {1234.56, 9942.72}, AggregateKind::Sum, "11177.28"},
        {"cancelling amounts", {1e16, 1, -1e16}, AggregateKind::Sum, "1"},
        {"whole numbers of 16 digits", {1234567890123450, 6}, AggregateKind::Sum, "1234567890123456"},
        {"an average that does not end", {1, 2, 2}, AggregateKind::Avg, "1.66666666666667"},
        {"an average of amounts", {19.99, 5.01, 0.1}, AggregateKind::Avg, "8.36666666666667"},
        {"negative amounts", {-0.1, -0.2}, AggregateKind::Sum, "-0.3"},
        {"millions and cents", {1234567.89, 0.01, 0.01}, AggregateKind::Sum, "1234567.91"},
    };
    for (const auto& c : cases) EXPECT_EQ(plainText(sumOf(c.numbers, c.kind)), c.text) << c.what;

    std::vector<double> tenCents(1000000, 0.1);
    EXPECT_EQ(plainText(sumOf(tenCents)), "100000");
    EXPECT_EQ(plainText(sumOf(tenCents, AggregateKind::Avg)), "0.1");
}

}  // namespace
}  // namespace host::data
