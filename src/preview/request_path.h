// What a preview request asks for, as a pure function of its target: the path below the served
// folder, or why it is refused. Tested as a table, without a socket.
//
// The target is decoded once. Refused: anything but an origin-form path ("/..."), a raw "#" or
// backslash, a bad or encoded NUL, "/" or "\" escape (the file system would read them as
// separators a second decoder might not), and any segment that starts with "." (".", "..",
// ".env", ".git": dot-files and dot-folders are never served or listed).
#pragma once

#include <string>
#include <string_view>

namespace tavelund::preview {

struct RequestPath {
  int status = 0;         // 0: serve `relative`; else 400 (unreadable) or 404 (hidden)
  std::string relative;   // "a/b.html" or "" for the folder itself, "/"-separated, no empties
  bool trailing_slash = false;  // the target's path ends with "/" (a folder is asked for)
};

RequestPath ParseRequestPath(std::string_view target);

// The Content-Type for a file name, by its extension (any case); "application/octet-stream"
// when unknown.
std::string_view ContentTypeFor(std::string_view name);

// Text safe inside HTML text and attribute values.
std::string HtmlEscape(std::string_view text);

// A name as one segment of a URL path: everything but unreserved characters percent-encoded.
std::string PercentEncodeSegment(std::string_view name);

}  // namespace tavelund::preview
