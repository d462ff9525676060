// Masking detected secrets inside a text that is about to be stored (chat histories, proposed
// commands, audit lines), so that no file the editor writes holds a scanner finding in clear.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "harness/secret_scanner.h"

namespace tavelund::harness {

// `text` with every ScanContent finding replaced by its masked form, and the findings in the
// scanner's order. Matches of different rules that overlap are replaced once, as one span shown
// by the mask of the one that starts first, so no byte of either match stays in clear. A PEM
// private key is replaced from its BEGIN line through its END line (to the end of `text` when
// that line is missing).
struct MaskedText {
  std::string text;
  std::vector<SecretFinding> findings;
};
MaskedText MaskFindings(std::string_view text);

// MaskFindings, then one " [비밀 감지: <masked>]" note per finding, in the scanner's order, so a
// reader sees that a secret was there and which one. `text` comes back unchanged when nothing
// is found.
std::string MaskFindingsWithNotes(std::string_view text);

}  // namespace tavelund::harness
