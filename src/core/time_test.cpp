/*
 * Checks the formatting and parsing of RFC 3339 stamps around one fixed UTC moment. The fixture
 * changes the zone of the whole process through TZ, so a test picks its zone before it formats
 * local time, and TearDown takes the variable away again for whatever runs next.
 */
#include "core/time.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>

namespace tavelund::core {
namespace {

using namespace std::chrono;

class TimeTest : public ::testing::Test {
 protected:
  void UseZone(const char* zone) {
    setenv("TZ", zone, 1);
    // Makes the C library read TZ again, which a changed variable alone does not ensure.
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
  // 2026-12-15 00:05:00 UTC
  const SystemTime kMoment = sys_days(year(2026) / 12 / 15) + minutes(5);
};

TEST_F(TimeTest, LocalOffsetOrZ) {
  UseZone("Asia/Seoul");
  EXPECT_EQ(FormatRFC3339(kMoment), "2026-12-15T09:05:00+09:00");
  EXPECT_EQ(FormatRFC3339UTC(kMoment), "2026-12-15T00:05:00Z");
  UseZone("UTC");
  EXPECT_EQ(FormatRFC3339(kMoment), "2026-12-15T00:05:00Z");
  // West of UTC with a half hour: 00:05 less 3:30 is 20:35 on the day before.
  UseZone("America/St_Johns");
  EXPECT_EQ(FormatRFC3339(kMoment), "2026-12-14T20:35:00-03:30");
}

TEST_F(TimeTest, FractionsAreTrimmed) {
  UseZone("UTC");
  EXPECT_EQ(FormatRFC3339Nano(kMoment), "2026-12-15T00:05:00Z");
  EXPECT_EQ(FormatRFC3339Nano(kMoment + milliseconds(120)), "2026-12-15T00:05:00.12Z");
  EXPECT_EQ(FormatRFC3339Nano(kMoment + nanoseconds(1)), "2026-12-15T00:05:00.000000001Z");
}

TEST_F(TimeTest, ParseRoundTripsAndRefusesJunk) {
  EXPECT_EQ(ParseRFC3339("2026-12-15T09:05:00+09:00").value(), kMoment);
  EXPECT_EQ(ParseRFC3339("2026-12-15T00:05:00.5Z").value(), kMoment + milliseconds(500));
  for (const char* junk : {"", "2026-12-15", "2026-13-01T00:00:00Z", "2026-02-30T00:00:00Z",
                           "2026-12-15T00:05:00", "2026-12-15T00:05:00+0900"}) {
    EXPECT_FALSE(ParseRFC3339(junk)) << junk;
  }
}

}  // namespace
}  // namespace tavelund::core
