// Results in test assertions: EXPECT_TRUE(ok(r)) prints the reason of a
// failure; reasonOf(r) is the reason, or "" when the result is a success.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/core/result.h"

namespace host {

template <class T>
::testing::AssertionResult ok(const Result<T>& r) {
    if (r) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << r.reason();
}

inline ::testing::AssertionResult ok(bool b) {
    return b ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
}

template <class T>
std::string reasonOf(const Result<T>& r) {
    return r ? std::string() : r.reason();
}

}  // namespace host
