/*
 * Runs a table of connection lists through ChooseConnectionToShed and compares the index it
 * returns; times are offsets from one fixed point, so no clock is read.
 */
#include "net/connection_shedding.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavelund::net {
namespace {

using Phase = ConnectionPhase;
using std::chrono::seconds;

TEST(ChooseConnectionToShedTest, IdleThenSlowHeadsThenStalledWritesOldestFirst) {
  const std::chrono::steady_clock::time_point t0{};
  struct Case {
    const char* name;
    std::vector<ConnectionView> connections;
    std::optional<std::size_t> want;
  };
  // A smaller offset means a longer wait: of idle entries at 5, 2 and 9 seconds, index 1 goes.
  // Phase outranks age, so an idle entry at 8 goes before a head at 0.
  const Case cases[] = {
      {"nothing open", {}, std::nullopt},
      {"oldest idle",
       {{Phase::kIdle, t0 + seconds(5)}, {Phase::kIdle, t0 + seconds(2)}, {Phase::kIdle, t0 + seconds(9)}},
       1},
      {"idle before an older slow head",
       {{Phase::kReadingHead, t0}, {Phase::kIdle, t0 + seconds(8)}},
       1},
      {"oldest slow head when none is idle",
       {{Phase::kRunning, t0}, {Phase::kReadingHead, t0 + seconds(3)}, {Phase::kReadingHead, t0 + seconds(1)}},
       2},
      {"a stalled write when nothing else may go",
       {{Phase::kReadingBody, t0}, {Phase::kWriting, t0 + seconds(4)}, {Phase::kRunning, t0}},
       1},
      {"admitted calls are never let go",
       {{Phase::kReadingBody, t0}, {Phase::kRunning, t0}, {Phase::kRunning, t0 + seconds(1)}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ lets the later cases run after a mismatch, and the name tells which one failed.
    EXPECT_EQ(ChooseConnectionToShed(c.connections), c.want) << c.name;
  }
}

}  // namespace
}  // namespace tavelund::net
