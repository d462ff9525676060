/*
 * Takes the scheme and host out of a URL and refuses malformed text; path, userinfo and fragment
 * are decoded only to test their escapes, then dropped. ParseUrl cuts off the fragment,
 * ParseWithoutFragment peels scheme, query and authority from what is left, and ParseAuthority
 * passes the text after the last "@" to ParseHost. Unescape does the percent-decoding, with a mode
 * that sets which bytes a host or zone may hold. The first failure ends the parse, and ParseUrl
 * puts the quoted input in front of it.
 */
#include "harness/url_parse.h"

#include <fmt/format.h>

#include "core/strings.h"

namespace tavelund::harness {

namespace {

// The part of the URL a text comes from. Unescape restricts only kHost and kZone; the other three
// accept any well-formed escape.
enum class Escaping { kPath, kHost, kZone, kUserPassword, kFragment };

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int Unhex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether an unescaped byte is out of place in a host or zone.
bool ForbiddenInHost(char c) {
  // Bytes from 0x80 up fall to the default and count as forbidden, so callers must deal with them
  // before asking.
  if (IsAlnum(c)) return false;
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '[':
    case ']':
    case '<':
    case '>':
    case '"':
    case '-':
    case '_':
    case '.':
    case '~':
      return false;
    default:
      return true;
  }
}

core::Result<std::string> Unescape(std::string_view s, Escaping mode) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '%') {
      // The bounds test must come first: in "ab%4" i is 2 and the size 4, so i + 2 reaches the end
      // and s[4] is never read.
      if (i + 2 >= s.size() || Unhex(s[i + 1]) < 0 || Unhex(s[i + 2]) < 0) {
        return core::Error::New(fmt::format("invalid URL escape {}", core::Quote(s.substr(i, 3))));
      }
      const int hi = Unhex(s[i + 1]);
      const int lo = Unhex(s[i + 2]);
      // hi < 8 below means an ASCII value: in a host "%41" is refused, while "%C3" (hi is 12) is
      // decoded.
      const int value = hi * 16 + lo;
      // In a host only non-ASCII bytes and "%25" may be escaped (RFC 6874 zones, IDNs).
      if (mode == Escaping::kHost && hi < 8 && value != '%') {
        return core::Error::New(fmt::format("invalid URL escape {}", core::Quote(s.substr(i, 3))));
      }
      // A zone allows more escapes than a host: "%20" passes here but fails under kHost. Non-ASCII
      // values are refused.
      if (mode == Escaping::kZone && value != '%' && value != ' ' &&
          (value >= 0x80 || ForbiddenInHost(static_cast<char>(value)))) {
        return core::Error::New(fmt::format("invalid URL escape {}", core::Quote(s.substr(i, 3))));
      }
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 3;
      continue;
    }
    if ((mode == Escaping::kHost || mode == Escaping::kZone) &&
        static_cast<unsigned char>(c) < 0x80 && ForbiddenInHost(c)) {
      return core::Error::New(
          fmt::format("invalid character {} in host name", core::Quote(s.substr(i, 1))));
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

// Expects the colon along with the digits, and checks form, not range: "" and ":" pass, "80" and
// ":8a" fail.
bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

core::Result<std::string> ParseHost(std::string_view host) {
  if (host.starts_with("[")) {
    const std::size_t close = host.rfind(']');
    if (close == std::string_view::npos) return core::Error::New("missing ']' in host");
    const std::string_view colon_port = host.substr(close + 1);
    if (!ValidOptionalPort(colon_port)) {
      return core::Error::New(fmt::format("invalid port {} after host", core::Quote(colon_port)));
    }
    // The zone has its own escape rules, so the host is decoded in three pieces.
    // "[fe80::1%25en0]:80" splits into "[fe80::1", "%25en0" and "]:80", and comes back as
    // "[fe80::1%en0]:80".
    if (const std::size_t zone = host.substr(0, close).find("%25");
        zone != std::string_view::npos) {
      core::Result<std::string> before = Unescape(host.substr(0, zone), Escaping::kHost);
      if (!before) return before.error();
      core::Result<std::string> zone_text =
          Unescape(host.substr(zone, close - zone), Escaping::kZone);
      if (!zone_text) return zone_text.error();
      core::Result<std::string> after = Unescape(host.substr(close), Escaping::kHost);
      if (!after) return after.error();
      return *before + *zone_text + *after;
    }
  } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    const std::string_view colon_port = host.substr(colon);
    if (!ValidOptionalPort(colon_port)) {
      return core::Error::New(fmt::format("invalid port {} after host", core::Quote(colon_port)));
    }
  }
  return Unescape(host, Escaping::kHost);
}

// Sees the text before decoding, so "%" passes here and Unescape judges the digits after it.
bool ValidUserinfo(std::string_view userinfo) {
  for (char c : userinfo) {
    if (IsAlnum(c)) continue;
    switch (c) {
      case '-':
      case '.':
      case '_':
      case ':':
      case '~':
      case '!':
      case '$':
      case '&':
      case '\'':
      case '(':
      case ')':
      case '*':
      case '+':
      case ',':
      case ';':
      case '=':
      case '%':
      case '@':
        continue;
      default:
        return false;
    }
  }
  return true;
}

core::Error ParseAuthority(std::string_view authority, ParsedUrl& url) {
  // The last "@" divides: "a@b@c" has userinfo "a@b" and host "c". The host is parsed first, so
  // its error wins when both are bad.
  const std::size_t at = authority.rfind('@');
  core::Result<std::string> host =
      ParseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (!host) return host.error();
  if (at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    if (!ValidUserinfo(userinfo)) return core::Error::New("net/url: invalid userinfo");
    if (core::Result<std::string> user = Unescape(userinfo, Escaping::kUserPassword); !user) {
      return user.error();
    }
  }
  url.host = *std::move(host);
  url.has_authority = true;
  return {};
}

core::Error ParseWithoutFragment(std::string_view raw, ParsedUrl& url) {
  for (char c : raw) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return core::Error::New("net/url: invalid control character in URL");
    }
  }
  if (raw == "*") return {};
  // The scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  std::string_view rest = raw;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return core::Error::New("missing protocol scheme");
      url.scheme = core::ToLowerAscii(raw.substr(0, i));
      rest = raw.substr(i + 1);
    }
    break;
  }
  // The query goes before the path is examined, so its colons cannot trip the first-segment rule:
  // "a?b:c" leaves "a".
  if (rest.ends_with("?") && rest.find('?') == rest.size() - 1) {
    rest.remove_suffix(1);
  } else if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    rest = rest.substr(0, q);
  }
  if (!rest.starts_with("/")) {
    if (!url.scheme.empty()) return {};  // opaque: "mailto:x", "https:host"
    const std::string_view segment = rest.substr(0, rest.find('/'));
    if (segment.find(':') != std::string_view::npos) {
      return core::Error::New("first path segment in URL cannot contain colon");
    }
  }
  if ((!url.scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    rest = {};
    if (const std::size_t slash = authority.find('/'); slash != std::string_view::npos) {
      rest = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
    if (core::Error err = ParseAuthority(authority, url)) return err;
  }
  if (core::Result<std::string> path = Unescape(rest, Escaping::kPath); !path) return path.error();
  return {};
}

}  // namespace

core::Result<ParsedUrl> ParseUrl(std::string_view raw) {
  const std::size_t hash = raw.find('#');
  const std::string_view without_fragment = raw.substr(0, hash);
  ParsedUrl url;
  if (core::Error err = ParseWithoutFragment(without_fragment, url)) {
    return core::Errorf("parse {}: {}", core::Quote(without_fragment), err);
  }
  if (hash != std::string_view::npos) {
    if (core::Result<std::string> fragment = Unescape(raw.substr(hash + 1), Escaping::kFragment);
        !fragment) {
      return core::Errorf("parse {}: {}", core::Quote(raw), fragment.error());
    }
  }
  return url;
}

std::string_view UrlHostname(std::string_view host) {
  // A colon inside brackets is not taken for a port: "[::1]" ends in ":1]", which is no valid
  // port, so only its brackets go. "[::1]:80" loses ":80" first, then the brackets. The result is
  // a view into the caller's text, which must outlive it.
  if (const std::size_t colon = host.rfind(':');
      colon != std::string_view::npos && ValidOptionalPort(host.substr(colon))) {
    host = host.substr(0, colon);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return host;
}

}  // namespace tavelund::harness
