// A URL reader with the acceptance rules of Go's net/url Parse: what it refuses, it refuses with
// the same texts. Only the parts the harness judges are kept. Could move to core once other
// subsystems need to take URLs apart.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace tavelund::harness {

struct ParsedUrl {
  std::string scheme;  // lower-cased
  std::string host;    // with port and IPv6 brackets, percent-escapes decoded
  bool has_authority = false;
};

// The parts of `raw`, or an error printing like Go's: `parse "<raw>": <reason>`.
core::Result<ParsedUrl> ParseUrl(std::string_view raw);

// The host name of a parsed host: port and IPv6 brackets removed.
std::string_view UrlHostname(std::string_view host);

}  // namespace tavelund::harness
