/*
 * Finds the lines of a text that could hold a match and reports them with one bit per rule to try.
 * The constructor files every literal under its rarest byte and adds the digit test under '-'.
 * FindCandidateLines then visits those trigger bytes in ascending order, 16 bytes at a time where
 * SSE2 and the number of triggers allow it, and RulesAt decides which rules remain possible at
 * each one. Bits from hits on one line are merged before the line is reported, so the callback
 * sees a line once.
 */
#include "harness/scan_prefilter.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TAVELUND_HAVE_SSE2 1
#endif

namespace tavelund::harness {

namespace {

// How often a byte turns up in code and prose; the rarest byte of a literal triggers its check.
int Commonness(unsigned char c) {
  // Lower results mean rarer bytes: 'e' gives 126 and 'z' 101, 'E' 76 and 'Z' 51. Capitals
  // therefore win over punctuation (85), bytes from 0x80 up (90) and digits (95), and a space is
  // the last choice.
  constexpr std::string_view kLettersByFrequency = "etaoinshrdlcumwfgypbvkjxqz";
  if (c >= 'a' && c <= 'z')
    return 100 + 26 - static_cast<int>(kLettersByFrequency.find(static_cast<char>(c)));
  if (c >= 'A' && c <= 'Z') {
    return 50 + 26 - static_cast<int>(kLettersByFrequency.find(static_cast<char>(c - 'A' + 'a')));
  }
  if (c == ' ') return 200;
  if (c >= '0' && c <= '9') return 95;
  if (c >= 0x80) return 90;
  return 85;
}

// `mask` must not be zero, because neither intrinsic defines a result for it.
unsigned LowestBit(unsigned mask) {
#ifdef _MSC_VER
  unsigned long index = 0;
  _BitScanForward(&index, mask);
  return static_cast<unsigned>(index);
#else
  return static_cast<unsigned>(__builtin_ctz(mask));
#endif
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The white space a rule's "\s" can meet inside one line.
bool IsLineSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f'; }

}  // namespace

ScanPrefilter::ScanPrefilter(std::vector<ScanAnchor> anchors, std::size_t ssn_rule,
                             std::size_t phone_rule)
    : anchors_(std::move(anchors)), ssn_rule_(ssn_rule), phone_rule_(phone_rule) {
  // This entry guarantees that trigger_bytes_ is not empty, which the vector loop relies on when
  // it reads needles[0].
  checks_['-'].push_back({kDashCheck, 0});
  for (std::size_t i = 0; i < anchors_.size(); ++i) {
    const std::string& literal = anchors_[i].literal;
    std::size_t best = 0;
    for (std::size_t j = 1; j < literal.size(); ++j) {
      // The strict comparison keeps the leftmost of equally rare bytes. "eyJ" scores 126, 109 and
      // 54, so 'J' at offset 2 becomes its trigger.
      if (Commonness(static_cast<unsigned char>(literal[j])) <
          Commonness(static_cast<unsigned char>(literal[best]))) {
        best = j;
      }
    }
    checks_[static_cast<unsigned char>(literal[best])].push_back({i, best});
  }
  for (int b = 0; b < 256; ++b) {
    if (!checks_[b].empty()) trigger_bytes_.push_back(static_cast<unsigned char>(b));
  }
}

std::uint32_t ScanPrefilter::RulesAt(std::string_view text, std::size_t pos) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::uint32_t rules = 0;
  for (const Check& check : checks_[bytes[pos]]) {
    if (check.anchor != kDashCheck) {
      const std::string& literal = anchors_[check.anchor].literal;
      // The two bounds tests keep memcmp inside the text. For "eyJ" with offset 2, a 'J' at 10
      // compares bytes 8 to 10, while a 'J' at 1 fails the first test.
      if (pos >= check.offset && text.size() - (pos - check.offset) >= literal.size() &&
          std::memcmp(bytes + pos - check.offset, literal.data(), literal.size()) == 0) {
        // Rule numbers must stay below 32 to fit the bit set.
        rules |= 1u << anchors_[check.anchor].rule;
      }
      continue;
    }
    // Digits around the dash, with the blanks "\s*" allows; neither walk can leave the line.
    std::size_t before = pos;
    while (before > 0 && IsLineSpace(bytes[before - 1])) --before;
    std::size_t digits_before = 0;
    while (before > digits_before && digits_before < 6 &&
           IsDigit(bytes[before - 1 - digits_before])) {
      ++digits_before;
    }
    std::size_t after = pos + 1;
    while (after < text.size() && IsLineSpace(bytes[after])) ++after;
    std::size_t digits_after = 0;
    while (after + digits_after < text.size() && digits_after < 7 &&
           IsDigit(bytes[after + digits_after])) {
      ++digits_after;
    }
    if (digits_before == 6 && digits_after == 7 && bytes[after] >= '1' && bytes[after] <= '4') {
      rules |= 1u << ssn_rule_;
    }
    // Three digits before the dash keep `before - 3` in range and keep a zero byte from matching
    // strchr's terminator. In "010-1234-5678" the first dash sets the phone bit; the second has
    // "234" just before it and does not.
    if (digits_before >= 3 && digits_after >= 3 && bytes[before - 3] == '0' &&
        bytes[before - 2] == '1' && std::strchr("016789", bytes[before - 1]) != nullptr) {
      rules |= 1u << phone_rule_;
    }
  }
  return rules;
}

void ScanPrefilter::FindCandidateLines(
    std::string_view text,
    const std::function<void(std::size_t, std::size_t, std::uint32_t)>& on_line) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t line_begin = 0;
  std::size_t line_end = 0;  // the current candidate line is [line_begin, line_end)
  std::uint32_t line_rules = 0;
  bool have_line = false;

  auto at_trigger = [&](std::size_t pos) {
    const std::uint32_t rules = RulesAt(text, pos);
    if (rules == 0) return;
    // Hits arrive in ascending order, so a position below line_end belongs to the line already
    // open.
    if (have_line && pos < line_end) {
      line_rules |= rules;
      return;
    }
    if (have_line) on_line(line_begin, line_end, line_rules);
    // Each line is walked once: the backward walk stops at the previous line's end.
    std::size_t begin = pos;
    while (begin > 0 && bytes[begin - 1] != '\n') --begin;
    const void* nl = std::memchr(bytes + pos, '\n', size - pos);
    line_begin = begin;
    line_end = nl ? static_cast<std::size_t>(static_cast<const unsigned char*>(nl) - bytes) : size;
    line_rules = rules;
    have_line = true;
  };

  std::size_t pos = 0;
#ifdef TAVELUND_HAVE_SSE2
  __m128i needles[8];
  const std::size_t needle_count = std::min<std::size_t>(trigger_bytes_.size(), std::size(needles));
  for (std::size_t i = 0; i < needle_count; ++i) {
    needles[i] = _mm_set1_epi8(static_cast<char>(trigger_bytes_[i]));
  }
  // With more than eight trigger bytes some would have no needle and be missed, so this loop is
  // skipped and the byte loop below covers the whole text.
  if (needle_count == trigger_bytes_.size()) {
    for (; pos + 16 <= size; pos += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos));
      __m128i hit = _mm_cmpeq_epi8(chunk, needles[0]);
      for (std::size_t i = 1; i < needle_count; ++i) {
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, needles[i]));
      }
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
      // Bit i stands for byte pos + i. Taking the lowest bit first preserves the ascending order
      // at_trigger depends on.
      while (mask != 0) {
        at_trigger(pos + LowestBit(mask));
        mask &= mask - 1;
      }
    }
  }
#endif
  for (; pos < size; ++pos) {
    if (!checks_[bytes[pos]].empty()) at_trigger(pos);
  }
  // The last candidate has no later hit to push it out, so it is reported here.
  if (have_line) on_line(line_begin, line_end, line_rules);
}

}  // namespace tavelund::harness
