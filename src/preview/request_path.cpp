/*
 * Plain string code that turns a request target into a relative path or a refusal status, picks a
 * media type from a file name, and escapes text for HTML and for URL path segments.
 * ParseRequestPath works in two passes: the first checks and percent-decodes the bytes, the second
 * splits the decoded text at slashes, so the dot rule sees what an escape really spelled. The
 * functions share no changing state, so they can be called in any order.
 */
#include "preview/request_path.h"

#include <array>
#include <utility>

namespace tavelund::preview {

namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit; the caller has to test for -1 before
// it combines two digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Spelled out for ASCII, so the result does not depend on the locale, as that of std::tolower
// would.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

RequestPath ParseRequestPath(std::string_view target) {
  RequestPath out;
  // Without a "?" this is npos, and substr then takes the whole target. An escaped "%3F" does not
  // end the path, because the cut comes before decoding.
  const std::size_t query = target.find('?');
  const std::string_view path = target.substr(0, query);
  if (path.empty() || path.front() != '/') return {.status = 400};
  std::string decoded;
  decoded.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    // A browser never sends a fragment; a raw "#" is a client trying to make two readers of one
    // path disagree.
    if (c == '#' || c == '\\' || c == '\0') return {.status = 400};
    if (c != '%') {
      decoded.push_back(c);
      continue;
    }
    // Both digits must lie inside the path: in "/a%2" the percent sign is at 2 and the size is 4,
    // so 2 + 2 >= 4 refuses it before path[4] is read.
    if (i + 2 >= path.size()) return {.status = 400};
    const int high = HexValue(path[i + 1]);
    const int low = HexValue(path[i + 2]);
    if (high < 0 || low < 0) return {.status = 400};
    const char byte = static_cast<char>(high * 16 + low);
    // The test at the top of the loop sees raw characters only, so the decoded byte needs its own.
    if (byte == '\0' || byte == '/' || byte == '\\') return {.status = 400};
    decoded.push_back(byte);
    // Steps over the two digits, and the loop's ++i over the percent sign. The decoded byte is not
    // looked at again, so "%252e" ends as "%2e".
    i += 2;
  }
  // back() is valid because the leading "/" checked above has been pushed. That slash is also why
  // "/" alone counts as trailing and why the split starts at 1.
  out.trailing_slash = decoded.back() == '/';
  std::size_t start = 1;
  // start may equal the size: for "/a/" the second round has start 3 and size 3, which gives an
  // empty segment that is skipped, and start 4 then ends the loop.
  while (start <= decoded.size()) {
    std::size_t end = decoded.find('/', start);
    if (end == std::string::npos) end = decoded.size();
    const std::string_view segment = std::string_view(decoded).substr(start, end - start);
    if (!segment.empty()) {
      // Returns a fresh value, so segments already gathered in out do not reach the caller.
      if (segment.front() == '.') return {.status = 404};
      if (!out.relative.empty()) out.relative.push_back('/');
      out.relative.append(segment);
    }
    start = end + 1;
  }
  return out;
}

std::string_view ContentTypeFor(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json; charset=utf-8"},
      {"map", "application/json; charset=utf-8"},
      {"webmanifest", "application/manifest+json; charset=utf-8"},
      {"txt", "text/plain; charset=utf-8"},
      {"md", "text/markdown; charset=utf-8"},
      {"csv", "text/csv; charset=utf-8"},
      {"xml", "application/xml; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"ico", "image/x-icon"},
      {"wasm", "application/wasm"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"mp3", "audio/mpeg"},
      {"mp4", "video/mp4"},
      {"pdf", "application/pdf"},
  }};
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.rfind('/');
  // A dot before the last slash belongs to a folder name, not to an extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  const std::string_view extension = name.substr(dot + 1);
  for (const auto& [known, type] : kTypes) {
    if (known.size() != extension.size()) continue;
    bool same = true;
    // The sizes are equal here, so both indexes stay in range. Only the extension is lowered, so
    // the entries of kTypes must be written in lower case.
    for (std::size_t i = 0; i < known.size() && same; ++i) same = AsciiLower(extension[i]) == known[i];
    if (same) return type;
  }
  return "application/octet-stream";
}

// Goes over the input once and never over its own output, so the "&" of an entity it adds is not
// escaped again.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string PercentEncodeSegment(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    // char may be signed, and a negative value shifted right would index before kHex. As unsigned,
    // 0xED gives digits 14 and 13, hence "%ED".
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    }
  }
  return out;
}

}  // namespace tavelund::preview
