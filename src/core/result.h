// Result<T>: a value or an Error. Partial<T>: a value and an Error together, for operations that
// answer both (a failed build's output, a refused command's explanation).
#pragma once

#include <expected>
#include <utility>

#include "core/error.h"

namespace tavelund::core {

template <typename T>
class [[nodiscard]] Result : public std::expected<T, Error> {
  using Base = std::expected<T, Error>;

 public:
  using Base::Base;
  // Lets a function returning Result<T> simply `return ErrSomething;`.
  Result(Error error) : Base(std::unexpect, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  // The failure, or success when a value is held.
  Error err() const { return this->has_value() ? Error() : this->error(); }
};

// A value and an error together. Built from an error alone it holds no value at all, which is
// how an operation says "nothing to answer besides the failure" (so `TRY` works in handlers that
// return a Partial).
template <typename T>
struct [[nodiscard]] Partial {
  T value{};
  Error error;

  Partial() = default;
  Partial(T v, Error e = {}) : value(std::move(v)), error(std::move(e)) {}  // NOLINT(google-explicit-constructor)
  Partial(Error e) : error(std::move(e)), has_value_(false) {}  // NOLINT(google-explicit-constructor)

  // False only for a Partial built from an error alone.
  bool has_value() const { return has_value_; }

 private:
  bool has_value_ = true;
};

namespace detail {
inline bool Failed(const Error& err) { return static_cast<bool>(err); }
template <typename T>
bool Failed(const Result<T>& result) {
  return !result.has_value();
}
inline Error FailureOf(const Error& err) { return err; }
template <typename T>
Error FailureOf(const Result<T>& result) {
  return result.error();
}
inline void ValueOf(Error&&) {}
template <typename T>
T ValueOf(Result<T>&& result) {
  return std::move(*result);
}
}  // namespace detail

}  // namespace tavelund::core

// Evaluates `expr` (an Error or a Result<T>); on failure returns the error from the enclosing
// function, otherwise yields the value (nothing for an Error).
#define TRY(expr)                                                          \
  ({                                                                       \
    auto _tavelund_try = (expr);                                           \
    if (::tavelund::core::detail::Failed(_tavelund_try)) return ::tavelund::core::detail::FailureOf(_tavelund_try); \
    ::tavelund::core::detail::ValueOf(std::move(_tavelund_try));           \
  })
