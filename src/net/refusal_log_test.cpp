/*
 * Drives the budget with made-up times, so refills are exact and no test has to sleep.
 */
#include "net/refusal_log.h"

#include <gtest/gtest.h>

namespace tavelund::net {
namespace {

using std::chrono::milliseconds;

TEST(RefusalLogBudgetTest, ABurstThenOneLineASecondWithTheHeldBackCount) {
  RefusalLogBudget budget(3, milliseconds(1000));
  const std::chrono::steady_clock::time_point t0{std::chrono::hours(1)};
  struct Step {
    milliseconds at;
    bool write;
    std::uint64_t held_back;
  };
  // Three tokens go at 0, 1 and 2 ms; the next three refusals are held back and reported at 1000.
  // The one held at 1001 is reported at 2500.
  const Step steps[] = {
      {milliseconds(0), true, 0},    {milliseconds(1), true, 0},    {milliseconds(2), true, 0},
      {milliseconds(3), false, 0},   {milliseconds(500), false, 0}, {milliseconds(999), false, 0},
      {milliseconds(1000), true, 3}, {milliseconds(1001), false, 0}, {milliseconds(2500), true, 1},
      // A long quiet spell refills the burst, never beyond it.
      {milliseconds(60'000), true, 0}, {milliseconds(60'001), true, 0}, {milliseconds(60'002), true, 0},
      {milliseconds(60'003), false, 0},
  };
  for (const Step& step : steps) {
    const RefusalLogBudget::Decision d = budget.Admit(t0 + step.at);
    EXPECT_EQ(d.write, step.write) << step.at.count();
    EXPECT_EQ(d.held_back, step.held_back) << step.at.count();
  }
  // The refusal at 60,003 ms had no later line to report it, so it is still counted here.
  EXPECT_EQ(budget.held_back(), 1u);
}

TEST(RefusalLogBudgetTest, AFloodWritesAFewLinesOnly) {
  RefusalLogBudget budget;
  const std::chrono::steady_clock::time_point t0{std::chrono::hours(1)};
  int written = 0;
  // 100,000 refusals spread over five seconds.
  for (int i = 0; i < 100'000; ++i) written += budget.Admit(t0 + std::chrono::microseconds(i * 50)).write;
  // The last refusal comes just before five seconds, so four refills join the burst: 24 lines.
  EXPECT_LE(written, 20 + 5);
  EXPECT_GE(written, 20);
}

}  // namespace
}  // namespace tavelund::net
