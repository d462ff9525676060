// Small text helpers shared by every subsystem.
#pragma once

#include <string>
#include <string_view>

namespace tavelund::core {

// Whether `rune` is white space as Unicode defines it (the set TrimSpace trims).
bool IsSpaceRune(char32_t rune);

// Removes leading and trailing white space (ASCII and the Unicode spaces Go's TrimSpace knows).
std::string_view TrimSpace(std::string_view text);
std::string ToLowerAscii(std::string_view text);
bool Contains(std::string_view text, std::string_view part);

// A double-quoted form with escapes, as Go's %q prints it: printable text kept as it is,
// control characters and invalid bytes escaped.
std::string Quote(std::string_view text);

}  // namespace tavelund::core
