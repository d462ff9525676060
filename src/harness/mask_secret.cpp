#include <fmt/format.h>

#include <vector>

#include "core/utf8.h"
#include "harness/secret_scanner.h"

namespace tavelund::harness {

std::string MaskSecret(std::string_view secret) {
  std::vector<char32_t> runes;
  runes.reserve(secret.size());
  for (std::size_t i = 0; i < secret.size();) {
    const core::DecodedRune r = core::DecodeRune(secret, i);
    runes.push_back(r.rune);
    i += r.size;
  }
  if (runes.size() <= 4) return std::string(runes.size(), '*');
  std::string out;
  core::AppendRune(out, runes[0]);
  core::AppendRune(out, runes[1]);
  out += "***";
  core::AppendRune(out, runes[runes.size() - 2]);
  core::AppendRune(out, runes[runes.size() - 1]);
  out += fmt::format(" (length {})", runes.size());
  return out;
}

}  // namespace tavelund::harness
