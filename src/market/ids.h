// Ids and names the client makes up: submission ids, artifact file names, and the escaping of
// values put into a header or a query.
#pragma once

#include <string>
#include <string_view>

namespace tavelund::market {

// A version-4 UUID from the system's secure random source (36 characters, lower-case hex,
// grouped 8-4-4-4-12); "sub-<nanoseconds since the epoch>" when that source cannot be used.
std::string NewRandomID();

// The archive's file name for a project slug: trimmed, a-z, 0-9, "-" and "_" kept, A-Z lower-cased,
// everything else dropped; "artifact" when nothing is left; at most 80 characters; then ".zip".
std::string ArtifactFileName(std::string_view slug);

// `text` escaped as one URL path segment: letters, digits, "-_.~" and ":@&=+$" kept, every other
// byte (blanks, "/", "?", ";", ",", non-ASCII) as %XX.
std::string PathSegmentEscape(std::string_view text);

// `text` escaped as a query value: letters, digits and "-_.~" kept, a blank as "+", every other
// byte as %XX.
std::string QueryEscape(std::string_view text);

}  // namespace tavelund::market
