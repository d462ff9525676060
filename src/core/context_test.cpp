/*
 * Checks how cancellation, deadlines and keyed values behave along small chains of contexts built
 * from Background. An end reaches the contexts derived from the one that ended but not its parent,
 * while a value lookup climbs from a context to its ancestors. No test runs out a real timeout:
 * the expired deadline is already past when it is set.
 */
#include "core/context.h"
#include "support/error_matchers.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace tavelund::core {
namespace {

using namespace std::chrono_literals;

TEST(ContextTest, BackgroundIsNeverDone) {
  const Context ctx = Context::Background();
  EXPECT_FALSE(ctx.Done());
  EXPECT_FALSE(ctx.Deadline().has_value());
}

TEST(ContextTest, CancelReachesDescendantsButNotParent) {
  auto [parent, cancel_parent] = WithCancel(Context::Background());
  auto [child, cancel_child] = WithCancel(parent);
  // A key is just an address, so any object with a lasting one will do; ErrCanceled is not
  // otherwise involved here.
  const Context grandchild = WithValue(child, &ErrCanceled, 1);
  cancel_child();
  EXPECT_FALSE(parent.Done());
  EXPECT_EQ(grandchild.Err().message(), "context canceled");
  EXPECT_THAT(child.Err(), test_support::IsError(ErrCanceled));
  cancel_parent();
  EXPECT_THAT(parent.Err(), test_support::IsError(ErrCanceled));
}

TEST(ContextTest, ChildOfDoneParentStartsDone) {
  auto [parent, cancel] = WithCancel(Context::Background());
  cancel();
  auto [child, unused] = WithCancel(parent);
  EXPECT_THAT(child.Err(), test_support::IsError(ErrCanceled));
}

TEST(ContextTest, PassedDeadlineReportsDeadlineExceeded) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), -1ms);
  EXPECT_EQ(ctx.Err().message(), "context deadline exceeded");
  EXPECT_TRUE(ctx.WaitFor(1h));  // returns at once: already done
  auto [child, unused] = WithTimeout(ctx, 1h);
  EXPECT_THAT(child.Err(), test_support::IsError(ErrDeadlineExceeded)) << "a child never outlives its parent's deadline";
}

TEST(ContextTest, WaitForWakesOnCancelFromAnotherThread) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread canceller([cancel = cancel] { cancel(); });
  // Passes whether the cancel comes before the wait starts or during it.
  EXPECT_TRUE(ctx.WaitFor(1h));
  canceller.join();
}

TEST(ContextTest, ValuesAreFoundInAncestorsByKey) {
  // Both keys hold 0, so only a lookup by address, not by value, can tell them apart.
  static const int key_a = 0, key_b = 0;
  const Context a = WithValue(Context::Background(), &key_a, std::string("account"));
  auto [b, cancel] = WithCancel(WithValue(a, &key_b, 7));
  ASSERT_NE(b.Value(&key_a), nullptr);
  EXPECT_EQ(std::any_cast<std::string>(*b.Value(&key_a)), "account");
  EXPECT_EQ(std::any_cast<int>(*b.Value(&key_b)), 7);
  EXPECT_EQ(a.Value(&key_b), nullptr);
}

}  // namespace
}  // namespace tavelund::core
