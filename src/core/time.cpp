/*
 * Converts between SystemTime and RFC 3339 text. The three formatters share Format and differ only
 * in zone and fraction; ParseRFC3339 goes the other way, checking the fixed layout first, then
 * fraction and offset, then the ranges, before it computes the instant.
 */
#include "core/time.h"

#include <fmt/format.h>

#include <charconv>
#include <ctime>

namespace tavelund::core {

namespace {

// Sign and size are split first, so that division does not put a minus into both fields: -12600
// gives 3 and 30, hence "-03:30".
std::string FormatOffset(long offset_seconds) {
  if (offset_seconds == 0) return "Z";
  const char sign = offset_seconds < 0 ? '-' : '+';
  const long magnitude = offset_seconds < 0 ? -offset_seconds : offset_seconds;
  return fmt::format("{}{:02}:{:02}", sign, magnitude / 3600, (magnitude / 60) % 60);
}

std::string Format(SystemTime time, bool utc, bool with_fraction) {
  using namespace std::chrono;
  // Rounds toward the past, which keeps the fraction non-negative before 1970 too: -0.25 s becomes
  // second -1 plus 750000000 ns.
  const auto seconds = floor<std::chrono::seconds>(time);
  const auto nanos = duration_cast<nanoseconds>(time - seconds).count();
  const std::time_t t = system_clock::to_time_t(seconds);
  std::tm tm{};
  if (utc) {
    gmtime_r(&t, &tm);
  } else {
    localtime_r(&t, &tm);
  }
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900,
                                 tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (with_fraction && nanos != 0) {
    // Padding to nine digits keeps leading zeros; trailing ones are then trimmed, so 250000000
    // gives ".25". The nonzero check above guarantees that trimming stops at a digit.
    std::string fraction = fmt::format("{:09}", nanos);
    while (fraction.back() == '0') fraction.pop_back();
    text += '.';
    text += fraction;
  }
  // localtime_r fills tm_gmtoff for this very instant, so summer time shows its own offset.
  text += FormatOffset(utc ? 0 : tm.tm_gmtoff);
  return text;
}

bool ReadNumber(std::string_view text, std::size_t pos, std::size_t digits, int& out) {
  if (pos + digits > text.size()) return false;
  const char* begin = text.data() + pos;
  auto [ptr, ec] = std::from_chars(begin, begin + digits, out);
  // Requires the whole field to be consumed, so "1x" fails instead of reading as 1.
  return ec == std::errc() && ptr == begin + digits;
}

}  // namespace

std::string FormatRFC3339(SystemTime time) { return Format(time, false, false); }
std::string FormatRFC3339Nano(SystemTime time) { return Format(time, false, true); }
std::string FormatRFC3339UTC(SystemTime time) { return Format(time, true, false); }

std::tm LocalTime(SystemTime time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

Result<SystemTime> ParseRFC3339(std::string_view text) {
  const Error bad = Errorf("cannot parse {} as RFC 3339 time", text);
  int year, month, day, hour, minute, second;
  // 19 characters of date and time plus at least one for the zone make 20, which also makes
  // text[19] readable below.
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') ||
      text[13] != ':' || text[16] != ':' || !ReadNumber(text, 0, 4, year) ||
      !ReadNumber(text, 5, 2, month) || !ReadNumber(text, 8, 2, day) ||
      !ReadNumber(text, 11, 2, hour) || !ReadNumber(text, 14, 2, minute) ||
      !ReadNumber(text, 17, 2, second)) {
    return bad;
  }
  std::size_t pos = 19;
  long nanos = 0;
  if (text[pos] == '.') {
    std::size_t digits = 0;
    ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits past the ninth are skipped but still counted, so finer input is cut to nanoseconds.
      if (digits < 9) nanos = nanos * 10 + (text[pos] - '0');
      ++digits, ++pos;
    }
    if (digits == 0) return bad;
    // Scales short fractions up: ".5" reads 5 and eight more zeros make 500000000.
    for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
  }
  long offset = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z') && pos + 1 == text.size()) {
    offset = 0;
  } else if (pos + 6 == text.size() && (text[pos] == '+' || text[pos] == '-') && text[pos + 3] == ':') {
    int oh, om;
    if (!ReadNumber(text, pos + 1, 2, oh) || !ReadNumber(text, pos + 4, 2, om)) return bad;
    offset = (oh * 3600L + om * 60L) * (text[pos] == '-' ? -1 : 1);
  } else {
    return bad;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
    return bad;
  }
  using namespace std::chrono;
  const year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
  // Catches days the month lacks, such as February 30, which pass the range check above.
  if (!date.ok()) return bad;
  // Local time is ahead of UTC by the offset, so it is subtracted: 12:00+09:00 becomes 03:00 UTC.
  const auto since_epoch = sys_days(date).time_since_epoch() + hours(hour) + minutes(minute) +
                           seconds(second) - seconds(offset);
  return SystemTime(duration_cast<system_clock::duration>(since_epoch + nanoseconds(nanos)));
}

}  // namespace tavelund::core
