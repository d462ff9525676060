#include "harness/outbound_url.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>
#include <vector>

#include "core/strings.h"
#include "harness/ip_address.h"
#include "harness/policy.h"
#include "harness/url_parse.h"

namespace tavelund::harness {

namespace {

bool HostOnSuffix(std::string_view host, std::string_view suffix) {
  if (host == suffix) return true;
  return host.size() > suffix.size() && host.ends_with(suffix) &&
         host[host.size() - suffix.size() - 1] == '.';
}

}  // namespace

core::Error ValidateOutboundURL(std::string_view url) {
  const std::string_view trimmed = core::TrimSpace(url);
  if (trimmed.empty()) return core::Error::New("빈 URL은 요청할 수 없습니다.");

  core::Result<ParsedUrl> parsed = ParseUrl(trimmed);
  if (!parsed) return core::Errorf("잘못된 URL 형식: {}", parsed.error());
  if (parsed->scheme != "https") {
    return core::Error::New(
        fmt::format("보안 정책상 HTTPS 프로토콜만 허용됩니다 (현재: {})", parsed->scheme));
  }
  const std::string_view hostname = UrlHostname(parsed->host);
  if (hostname.empty()) {
    return core::Error::New(fmt::format("호스트명이 누락되었습니다: {}", url));
  }
  const std::string host = core::ToLowerAscii(hostname);
  if (IsPrivateOrLoopbackIP(ParseIP(host))) {
    return core::Error::New(
        fmt::format("사설 또는 루프백 IP로의 아웃바운드 접근은 차단되었습니다: {}", host));
  }
  const std::vector<std::string> suffixes =
      ReadPolicy([](const PolicyConfig& policy) { return policy.AllowedHosts; });
  for (const std::string& suffix : suffixes) {
    if (HostOnSuffix(host, core::ToLowerAscii(suffix))) return {};
  }
  return core::Error::New(fmt::format("허용되지 않은 아웃바운드 호스트입니다: {} (허용 접미사: {})",
                                      host, fmt::join(suffixes, ", ")));
}

}  // namespace tavelund::harness
