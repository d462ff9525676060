#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "core/utf8.h"
#include "harness/mask_secret.h"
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

namespace {

std::size_t PrivateKeyBlockEnd(std::string_view text, std::size_t header_end) {
  constexpr std::string_view kEnd = "-----END ";
  constexpr std::string_view kClose = "PRIVATE KEY-----";
  const std::size_t end = text.find(kEnd, header_end);
  if (end == std::string_view::npos) return text.size();
  const std::size_t close = text.find(kClose, end);
  return close == std::string_view::npos ? text.size() : close + kClose.size();
}

}  // namespace

MaskedText MaskFindings(std::string_view text) {
  MaskedText result{.text = std::string(text), .findings = ScanContent(text)};
  if (result.findings.empty()) return result;

  struct Span {
    std::size_t begin;
    std::size_t end;
    const std::string* masked;
  };
  std::vector<Span> spans;
  spans.reserve(result.findings.size());
  for (const SecretFinding& finding : result.findings) {
    Span span{finding.Offset, finding.Offset + finding.Length, &finding.Masked};
    // The scanner sees a key block's first line; the key is the lines up to its END line, or
    // all that follows when the block was cut off.
    if (finding.RuleName == "private_key_block") span.end = PrivateKeyBlockEnd(text, span.end);
    spans.push_back(span);
  }
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::vector<Span> merged;
  for (const Span& span : spans) {
    if (!merged.empty() && span.begin < merged.back().end) {
      merged.back().end = std::max(merged.back().end, span.end);
    } else {
      merged.push_back(span);
    }
  }
  // From the back, so the offsets of the spans still to replace stay valid.
  for (auto it = merged.rbegin(); it != merged.rend(); ++it) {
    result.text.replace(it->begin, it->end - it->begin, *it->masked);
  }
  return result;
}

std::string MaskFindingsWithNotes(std::string_view text) {
  MaskedText masked = MaskFindings(text);
  for (const SecretFinding& finding : masked.findings) {
    masked.text += " [비밀 감지: " + finding.Masked + "]";
  }
  return std::move(masked.text);
}

}  // namespace tavelund::harness
