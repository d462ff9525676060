#include "core/http_redirect.h"

#include <algorithm>
#include <charconv>

#include "core/strings.h"

namespace tavelund::core {

namespace {

// Headers that describe a body; a request that lost its body loses them too.
bool IsBodyHeader(std::string_view name) {
  const std::string lower = ToLowerAscii(name);
  return lower == "content-type" || lower == "content-length" || lower == "content-encoding" ||
         lower == "content-language" || lower == "content-location" || lower == "x-file-name";
}

}  // namespace

std::string HttpOrigin(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const std::string scheme = ToLowerAscii(url.substr(0, scheme_end));
  if (scheme != "http" && scheme != "https") return {};
  std::string_view authority = url.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return {};
    host = authority.substr(0, close + 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return {};
      port = rest.substr(1);
    }
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return {};
  int port_number = scheme == "https" ? 443 : 80;
  if (!port.empty()) {
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), port_number);
    if (ec != std::errc() || end != port.data() + port.size() || port_number < 0 ||
        port_number > 65535) {
      return {};
    }
  }
  return scheme + "://" + ToLowerAscii(host) + ":" + std::to_string(port_number);
}

bool SameOrigin(std::string_view a, std::string_view b) {
  const std::string origin_a = HttpOrigin(a);
  return !origin_a.empty() && origin_a == HttpOrigin(b);
}

bool IsCredentialHeader(std::string_view name) {
  const std::string lower = ToLowerAscii(TrimSpace(name));
  // The editor's own headers all start "X-Tavelund-" (the serve bridge's token among them).
  return lower == "authorization" || lower == "proxy-authorization" || lower == "cookie" ||
         lower.starts_with("x-tavelund-");
}

Result<RedirectHop> NextRedirectHop(const RedirectHop& from, int status, std::string_view target) {
  RedirectHop next{.method = from.method,
                   .url = std::string(target),
                   .headers = from.headers,
                   .body = from.body};
  const bool same_origin = SameOrigin(from.url, target);
  const bool to_get = (status == 303 && from.method != "HEAD") ||
                      ((status == 301 || status == 302) && from.method == "POST");
  if (to_get) {
    next.method = "GET";
    next.body.clear();
    std::erase_if(next.headers, [](const auto& header) { return IsBodyHeader(header.first); });
  } else if (!same_origin &&
             (!from.body.empty() || (from.method != "GET" && from.method != "HEAD"))) {
    // 307 and 308 (and 301/302 of other methods) repeat the request as it was; what the request
    // carries was meant for the origin it was sent to.
    return ErrHttpRedirectResendsBody;
  }
  // The origin includes the scheme, so a step from https down to http drops them as well.
  if (!same_origin) {
    std::erase_if(next.headers,
                  [](const auto& header) { return IsCredentialHeader(header.first); });
  }
  return next;
}

}  // namespace tavelund::core
