// The host's one way of saying whether an operation worked: a Result holds
// either its value or a Failure with the reason a user can read. Loaders give
// ownership or the failure; operations give Result<> (nothing but success).
// Results are [[nodiscard]]: a caller that does not test one says so with
// `(void)` or `discard()`, so a dropped failure can be told from a chosen one.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace host {

// What kind of failure it was, where a caller acts on the kind and not only
// on the reason (a key violation keeps the row for the user to mend; a record
// changed by another program asks the user; a folder or alias that is not
// there makes an empty listing, not an error to show).
enum class FailureKind { General, KeyViolation, ChangedByOther, DeletedByOther, Busy, Cancelled, NotFound };

struct Failure {
    std::string reason;
    FailureKind kind = FailureKind::General;
    int code = 0;  // the storage engine's own code for it, taken where it failed; 0 when none
};

// A failure with its reason; converts to every Result<T>.
inline Failure fail(std::string reason, FailureKind kind = FailureKind::General) {
    return Failure{std::move(reason), kind};
}

template <class T = void>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // The value, or `other` when this is a failure.
    T valueOr(T other) const& { return ok() ? value() : std::move(other); }
    T valueOr(T other) && { return ok() ? std::get<0>(std::move(state_)) : std::move(other); }

    // The failure; only on a result that is not ok.
    const Failure& failure() const { return std::get<1>(state_); }
    const std::string& reason() const { return failure().reason; }
    FailureKind kind() const { return failure().kind; }
    bool keyViolation() const { return !ok() && kind() == FailureKind::KeyViolation; }

    // Drops the result on purpose (an operation whose outcome nobody tests).
    void discard() const {}

private:
    std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)) {}

    static Result success() { return {}; }

    bool ok() const { return !failure_; }
    explicit operator bool() const { return ok(); }

    const Failure& failure() const { return *failure_; }
    const std::string& reason() const { return failure_->reason; }
    FailureKind kind() const { return failure_->kind; }
    bool keyViolation() const { return !ok() && kind() == FailureKind::KeyViolation; }

    void discard() const {}

private:
    std::optional<Failure> failure_;
};

// Passes a failure of `result` on to the caller (as a Failure, which converts
// to the caller's own Result type).
#define HOST_TRY(result)                                   \
    do {                                                   \
        auto&& host_try_result_ = (result);                \
        if (!host_try_result_) return host_try_result_.failure(); \
    } while (0)

}  // namespace host
