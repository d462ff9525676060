/*
 * Builds the address that opens the browser sign-in. ResolveAuthBaseURL picks the service's base
 * from the environment or the built-in origin, and BuildSocialAuthorizeURL joins a base's scheme
 * and host with a fixed path and a query whose values pass through QueryEscape.
 */
#include "auth/authorize_url.h"

#include <utility>
#include <vector>

#include "core/paths.h"
#include "core/settings.h"
#include "core/strings.h"
#include "harness/url_parse.h"

namespace tavelund::auth {

namespace {
constexpr std::string_view kClientId = "velmora-launcher";
}

std::string ResolveAuthBaseURL(const EnvLookup& env) {
  for (const char* name : {"VELMORA_AUTH_BASE_URL", "VELMORA_BASE_URL"}) {
    std::string value = env(name);
    // A blank variable moves on to the next name, so the second is read only when the first is
    // blank.
    if (core::TrimSpace(value).empty()) continue;
    while (!value.empty() && value.back() == '/') value.pop_back();
    return value;
  }
  return std::string(settings::kAuthServiceOrigin);
}

std::string ResolveAuthBaseURL() {
  return ResolveAuthBaseURL([](const char* name) { return core::GetEnv(name); });
}

std::string QueryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned bytes keep c >> 4 within 0 to 15 for non-ASCII text, where a negative char would
  // index outside kHex.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      // For '/', 0x2F, the high half is 2 and the low half 15, giving %2F.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

core::Result<std::string> BuildSocialAuthorizeURL(std::string_view baseURL,
                                                  std::string_view provider,
                                                  std::string_view redirectURI,
                                                  const PKCEParams& params) {
  core::Result<harness::ParsedUrl> base = harness::ParseUrl(baseURL);
  if (!base) return base.error();
  std::string url;
  // Nothing but scheme and host is taken from the base, so a path in it is dropped.
  if (!base->scheme.empty()) url += base->scheme + ":";
  if (base->has_authority) url += "//" + base->host;
  url += "/api/auth/native/authorize?";
  const std::vector<std::pair<std::string_view, std::string>> query = {
      {"client_id", std::string(kClientId)},
      {"code_challenge", params.CodeChallenge},
      {"code_challenge_method", "S256"},
      {"prompt", "select_account"},
      {"provider", core::ToLowerAscii(provider)},
      {"redirect_uri", std::string(redirectURI)},
      {"state", params.State},
  };
  bool first = true;
  for (const auto& [key, value] : query) {
    if (!first) url.push_back('&');
    first = false;
    // Keys go in unescaped: they hold only lower-case letters and underscores, which QueryEscape
    // would leave unchanged.
    url += std::string(key) + "=" + QueryEscape(value);
  }
  return url;
}

}  // namespace tavelund::auth
