/*
 * Walks UTF-8 text rune by rune to cut out the first whitespace-separated field or replace
 * malformed bytes, and lowers case for matching. A malformed byte shows as kRuneError with size 1;
 * a real U+FFFD in the text takes three bytes and is kept.
 */
#include "harness/text_fold.h"

#include "core/strings.h"
#include "core/unicode_case.h"
#include "core/utf8.h"

namespace tavelund::harness {

std::string_view FirstField(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const core::DecodedRune r = core::DecodeRune(text, begin);
    // An invalid byte decodes as U+FFFD, which is not a space.
    if (!core::IsSpaceRune(r.rune) || (r.rune == core::kRuneError && r.size == 1)) break;
    begin += r.size;
  }
  std::size_t end = begin;
  while (end < text.size()) {
    const core::DecodedRune r = core::DecodeRune(text, end);
    if (core::IsSpaceRune(r.rune) && !(r.rune == core::kRuneError && r.size == 1)) break;
    end += r.size;
  }
  // A view into the caller's text, empty when the text is blank.
  return text.substr(begin, end - begin);
}

std::string LowerForMatching(std::string_view text) { return core::ToLowerUnicode(text); }

std::string ReplaceInvalidUtf8(std::string_view text) {
  if (core::IsValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    const core::DecodedRune r = core::DecodeRune(text, i);
    // Each bad byte gets its own U+FFFD, so the result can be longer than the input.
    if (r.rune == core::kRuneError && r.size == 1) {
      core::AppendRune(out, core::kRuneError);
    } else {
      out.append(text.substr(i, r.size));
    }
    i += r.size;
  }
  return out;
}

}  // namespace tavelund::harness
