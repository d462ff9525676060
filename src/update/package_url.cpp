/*
 * Derives two things from a package URL: the plain file name an installer is staged under, and an
 * address for the same file under the release server's public files path. Both go through
 * SplitUrl, which decodes the path, and BaseSegment, which takes its last segment; the name is
 * then checked, while the address gets the segment escaped again. A URL that cannot be split gives
 * the built-in name or comes back unchanged, so neither function reports an error.
 */
#include "update/package_url.h"

#include <fmt/format.h>

#include <optional>

#include "update/update_feed.h"

namespace tavelund::update {

namespace {

struct UrlParts {
  std::string scheme;     // lower-cased
  std::string authority;  // host with port, as written
  std::string path;       // percent-escapes decoded
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each escape yields one byte: "%2F" becomes "/" (2 * 16 + 15 = 47). A "+" stays a plus, and one
// broken escape fails the whole text.
std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: for "%4" the size is 2 and i + 2 is 2, so it is
    // refused before text[i + 2] is read.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// An absolute URL taken apart; none when it has no scheme, carries control
// characters, or holds a broken percent-escape in its path.
std::optional<UrlParts> SplitUrl(std::string_view raw) {
  // Read as unsigned, so bytes from 0x80 up do not turn negative and pass for control characters.
  for (unsigned char c : raw) {
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  }
  const std::size_t colon = raw.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  UrlParts parts;
  for (char c : raw.substr(0, colon)) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '-' || c == '.';
    if (!ok) return std::nullopt;
    parts.scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  std::string_view rest = raw.substr(colon + 1);
  // The fragment goes first, so a "?" behind the "#" goes with it. Where find gives npos, substr
  // keeps the whole text.
  rest = rest.substr(0, rest.find('#'));
  rest = rest.substr(0, rest.find('?'));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    parts.authority = std::string(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  // Decoding comes before the path is cut into segments, so "a%2Fb" counts as "a/b" and its last
  // segment is "b".
  std::optional<std::string> path = PercentDecode(rest);
  if (!path) return std::nullopt;
  parts.path = std::move(*path);
  return parts;
}

// path.Base of Go: trailing slashes removed, then what follows the last slash; "." for "" and
// "/" for a path of slashes.
std::string BaseSegment(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  const std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path = path.substr(slash + 1);
  return path.empty() ? "/" : std::string(path);
}

bool PlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name == "/") return false;
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::string InstallerFileName(std::string_view package_url, std::string_view version) {
  if (std::optional<UrlParts> parts = SplitUrl(package_url)) {
    std::string name = BaseSegment(parts->path);
    if (PlainFileName(name)) return name;
  }
  std::string platform = DefaultPlatform();
  // For "x/y" this takes "y". Without a slash, npos + 1 wraps to 0 and the whole string is used.
  return fmt::format("tavelund-editor-{}-linux-{}.tar.gz", version,
                     platform.substr(platform.find('/') + 1));
}

std::string PublicPackageURL(std::string_view manifest_url, std::string_view package_url) {
  std::optional<UrlParts> manifest = SplitUrl(manifest_url);
  std::optional<UrlParts> package = SplitUrl(package_url);
  // The manifest path is compared after decoding and without its query, so "?a=b" behind it still
  // matches.
  if (!manifest || manifest->scheme != "https" || manifest->authority.empty() ||
      manifest->path != "/api/releases/buildtest/manifest" || !package) {
    return std::string(package_url);
  }
  const std::string segment = BaseSegment(package->path);
  // ".." would climb out of the files path on the server; it is no file name either.
  if (segment == "." || segment == "/" || segment == "..") return std::string(package_url);
  return manifest->scheme + "://" + manifest->authority + "/api/update/editor-test/files/" +
         PathEscapeSegment(segment);
}

std::string PathEscapeSegment(std::string_view segment) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : segment) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~' || c == '$' || c == '&' ||
                      c == '+' || c == ':' || c == '=' || c == '@';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      // High four bits first: a space (0x20) becomes "%20". A "/" is escaped too, which keeps the
      // result a single segment.
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

}  // namespace tavelund::update
