// The result type: a value or a failure with its reason and kind.
#include "host/core/result.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

host::Result<std::unique_ptr<int>> load(bool good) {
    if (!good) return host::fail("there is no file");
    return std::make_unique<int>(7);
}

host::Result<> write(bool good) {
    if (!good) return host::fail("the key exists", host::FailureKind::KeyViolation);
    return {};
}

host::Result<int> chain(bool good) {
    // The macro leaves chain early when write fails, so return 1 is not reached. The reason and
    // kind cross from Result<> to Result<int> unchanged.
    HOST_TRY(write(good));
    return 1;
}

}  // namespace

TEST(Result, CarriesOwnershipOrTheFailure) {
    auto good = load(true);
    ASSERT_TRUE(good);
    // A unique_ptr can't be copied, so value() is called on the moved Result to hand the pointer
    // out; good is not used afterwards.
    std::unique_ptr<int> owned = std::move(good).value();
    EXPECT_EQ(*owned, 7);

    auto bad = load(false);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.reason(), "there is no file");
    EXPECT_EQ(bad.kind(), host::FailureKind::General);
}

TEST(Result, KindsAndPassingOnAFailure) {
    EXPECT_TRUE(write(true));
    EXPECT_TRUE(write(false).keyViolation());
    // valueOr(0) would give 0 for a failure, so the 1 proves success too.
    EXPECT_EQ(chain(true).valueOr(0), 1);
    auto failed = chain(false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.reason(), "the key exists");
    EXPECT_TRUE(failed.keyViolation());
}
