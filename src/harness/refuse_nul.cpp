/*
 * Searches the whole view for a NUL byte and turns a hit into an error wrapping ErrNulInInput.
 */
#include "harness/refuse_nul.h"

#include <fmt/format.h>

namespace tavelund::harness {

core::Error RefuseNul(std::string_view what, std::string_view text) {
  if (text.find('\0') == std::string_view::npos) return {};
  return core::Error::Wrapping(fmt::format("{}에 NUL 문자가 들어 있어 받을 수 없습니다", what),
                               {ErrNulInInput});
}

}  // namespace tavelund::harness
