// Context: cancellation, an optional deadline and a few request-scoped values, passed first to
// every operation that waits (subprocesses, HTTP requests, sleeps).
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/error.h"

namespace tavelund::core {

// "context canceled" and "context deadline exceeded", as the callers' messages expect.
inline const Error ErrCanceled = Error::Sentinel("ErrCanceled", "context canceled");
inline const Error ErrDeadlineExceeded = Error::Sentinel("ErrDeadlineExceeded", "context deadline exceeded");

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // Never canceled, no deadline, no values.
  static Context Background();

  // Success while the context is live; ErrCanceled or ErrDeadlineExceeded once it is done.
  Error Err() const;
  bool Done() const { return static_cast<bool>(Err()); }
  std::optional<Clock::time_point> Deadline() const;

  // Blocks until the context is done or `timeout` has passed; true when done.
  bool WaitFor(Clock::duration timeout) const;

  // The value stored under `key` by WithValue here or in an ancestor, or nullptr.
  const std::any* Value(const void* key) const;

  struct State;

 private:
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  friend std::pair<Context, std::function<void()>> WithCancel(const Context& parent);
  friend std::pair<Context, std::function<void()>> WithDeadline(const Context& parent,
                                                                Clock::time_point deadline);
  friend Context WithValue(const Context& parent, const void* key, std::any value);

  std::shared_ptr<State> state_;
};

using CancelFunc = std::function<void()>;

// A child that is canceled when the returned function is called or the parent is done.
std::pair<Context, CancelFunc> WithCancel(const Context& parent);
// As WithCancel, and also done once `deadline` (or the parent's earlier one) passes.
std::pair<Context, CancelFunc> WithDeadline(const Context& parent,
                                            Context::Clock::time_point deadline);
std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Context::Clock::duration timeout);
// A child carrying `value` under `key` (the address of a private object, so keys never clash).
Context WithValue(const Context& parent, const void* key, std::any value);

}  // namespace tavelund::core
