/*
 * Builds contexts as a tree of shared State nodes, where a null state stands for the background
 * context. A child owns its parent, which keeps inherited values reachable, while the parent
 * refers to its children weakly, so no ownership cycle forms. Cancellation is pushed down the tree
 * and stored in each node; an expired deadline is not stored but worked out on each read.
 * Deadline, key and value are set before a new context is returned and are then read without the
 * lock.
 */
#include "core/context.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tavelund::core {

// Cancellation flows from parent to children through `children`; a deadline needs no timer
// thread because every reader compares it with the clock, and a child's deadline is never
// later than its parent's.
struct Context::State {
  std::shared_ptr<State> parent;
  std::optional<Clock::time_point> deadline;
  const void* key = nullptr;
  std::any value;

  mutable std::mutex mutex;
  mutable std::condition_variable done_changed;
  // An empty Error means not canceled. The mutex guards this and children together.
  Error err;
  std::vector<std::weak_ptr<State>> children;

  // The first reason stays, so repeated calls change nothing. The children are swapped out under
  // the lock but canceled after its release, so no node's mutex is held while another's is taken.
  void Cancel(const Error& reason) {
    std::vector<std::weak_ptr<State>> to_cancel;
    {
      std::lock_guard lock(mutex);
      if (err) return;
      err = reason;
      to_cancel.swap(children);
    }
    done_changed.notify_all();
    for (auto& weak_child : to_cancel) {
      if (auto child = weak_child.lock()) child->Cancel(reason);
    }
  }
};

namespace {

std::shared_ptr<Context::State> NewChild(const std::shared_ptr<Context::State>& parent) {
  auto child = std::make_shared<Context::State>();
  child->parent = parent;
  if (parent) {
    child->deadline = parent->deadline;
    // Checking err and joining children under one lock leaves no gap: a child either is in the
    // list that Cancel takes or sees the error and starts out canceled.
    std::lock_guard lock(parent->mutex);
    if (parent->err) {
      child->err = parent->err;
    } else {
      parent->children.push_back(child);
    }
  }
  return child;
}

}  // namespace

Context Context::Background() { return Context(nullptr); }

Error Context::Err() const {
  if (!state_) return Error();
  std::lock_guard lock(state_->mutex);
  if (state_->err) return state_->err;
  if (state_->deadline && Clock::now() >= *state_->deadline) return ErrDeadlineExceeded;
  return Error();
}

std::optional<Context::Clock::time_point> Context::Deadline() const {
  return state_ ? state_->deadline : std::nullopt;
}

bool Context::WaitFor(Clock::duration timeout) const {
  if (!state_) {
    std::this_thread::sleep_for(timeout);  // never done: the whole wait passes
    return false;
  }
  auto until = Clock::now() + timeout;
  // With a timeout of 5 s and a deadline 2 s away, the wait ends after 2 s and returns true; with
  // a timeout of 1 s it returns false after 1 s.
  bool deadline_first = state_->deadline && *state_->deadline <= until;
  if (deadline_first) until = *state_->deadline;
  std::unique_lock lock(state_->mutex);
  bool canceled = state_->done_changed.wait_until(lock, until, [&] { return static_cast<bool>(state_->err); });
  return canceled || (deadline_first && Clock::now() >= until);
}

// The nearest node wins, so a child's value hides an ancestor's under the same key. The pointer
// refers into that node and lasts only while some context keeps the node alive.
const std::any* Context::Value(const void* key) const {
  for (const State* state = state_.get(); state != nullptr; state = state->parent.get()) {
    if (state->key == key) return &state->value;
  }
  return nullptr;
}

std::pair<Context, CancelFunc> WithCancel(const Context& parent) {
  auto child = NewChild(parent.state_);
  // The weak pointer keeps the cancel function from prolonging the state's life; called after the
  // last context is gone, it does nothing.
  std::weak_ptr<Context::State> weak = child;
  return {Context(child), [weak] {
            if (auto state = weak.lock()) state->Cancel(ErrCanceled);
          }};
}

std::pair<Context, CancelFunc> WithDeadline(const Context& parent,
                                            Context::Clock::time_point deadline) {
  auto [child, cancel] = WithCancel(parent);
  auto& state = *child.state_;
  // A deadline can only move earlier: under a parent with 10 s left, asking for 30 s keeps the 10
  // s.
  if (!state.deadline || deadline < *state.deadline) state.deadline = deadline;
  return {child, cancel};
}

std::pair<Context, CancelFunc> WithTimeout(const Context& parent,
                                           Context::Clock::duration timeout) {
  return WithDeadline(parent, Context::Clock::now() + timeout);
}

Context WithValue(const Context& parent, const void* key, std::any value) {
  auto child = NewChild(parent.state_);
  child->key = key;
  child->value = std::move(value);
  return Context(child);
}

}  // namespace tavelund::core
