// Small readers of a command's words that the policy's pieces share: is a word one of a list, an
// option, a short-option cluster holding a letter.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace tavelund::harness::shell {

using Names = std::initializer_list<std::string_view>;

inline bool OneOf(std::string_view word, Names names) {
  return std::find(names.begin(), names.end(), word) != names.end();
}

inline bool IsOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

// A short-option cluster ("-rf", "-Rv") that holds `letter`.
inline bool ClusterHas(std::string_view arg, char letter) {
  return IsOption(arg) && arg[1] != '-' && arg.find(letter, 1) != std::string_view::npos;
}

}  // namespace tavelund::harness::shell
