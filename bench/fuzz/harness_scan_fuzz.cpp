// ScanContent against the plain statement of the scan (every rule on every line) on arbitrary
// bytes, so the prefilter can never drop or invent a finding; MaskSecret never breaks UTF-8.
#include <re2/re2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.h"
#include "harness/secret_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavelund::harness;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Compiled on the first input and kept for the whole process. The list follows the order of
  // ScanRules(), so index r means the same rule in both.
  static const auto* regexps = [] {
    auto* list = new std::vector<std::unique_ptr<RE2>>();
    for (const ScanRule& rule : ScanRules()) list->push_back(std::make_unique<RE2>(rule.pattern));
    return list;
  }();
  const std::vector<SecretFinding> fast = ScanContent(text);
  std::size_t index = 0;
  std::int64_t line_number = 0;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t nl = text.find('\n', begin);
    if (nl == std::string_view::npos) nl = text.size();
    const re2::StringPiece line(text.data() + begin, nl - begin);
    ++line_number;
    for (std::size_t r = 0; r < regexps->size(); ++r) {
      const RE2& re = *(*regexps)[r];
      const ScanRule& rule = ScanRules()[r];
      const int groups = re.NumberOfCapturingGroups();
      // Slot 0 holds the whole match, which leaves room for at most three groups per rule.
      re2::StringPiece match[4];
      std::size_t at = 0;
      while (re.Match(line, at, line.size(), RE2::UNANCHORED, match, 1 + groups)) {
        // A rule with groups reports the first group that took part.
        re2::StringPiece secret = match[0];
        for (int g = 1; g <= groups; ++g) {
          if (match[g].data() != nullptr) {
            secret = match[g];
            break;
          }
        }
        // Columns count bytes from 1: a secret at offset 4 of its line is column 5.
        const auto column = static_cast<std::int64_t>(secret.data() - line.data()) + 1;
        const std::string masked = rule.fixed_mask.empty()
                                       ? MaskSecret(std::string_view(secret.data(), secret.size()))
                                       : rule.fixed_mask;
        // Findings must come in this loop's order: by line, then rule, then position. The index
        // test comes first, so a finding the scanner dropped aborts without reading past the end.
        if (index >= fast.size() || fast[index].Line != line_number ||
            fast[index].Column != column || fast[index].RuleName != rule.name ||
            fast[index].Masked != masked) {
          std::abort();
        }
        ++index;
        // Continues after the whole match, not just the reported group. An empty match at offset 4
        // moves on to 5; without the minimum of 1 the loop would never end.
        at = static_cast<std::size_t>(match[0].data() - line.data()) + std::max<std::size_t>(match[0].size(), 1);
      }
    }
    begin = nl + 1;
  }
  // Any finding left over is one the plain scan did not produce.
  if (index != fast.size()) std::abort();
  const std::string masked = MaskSecret(text);
  if (!tavelund::core::IsValidUtf8(masked)) std::abort();
  return 0;
}
