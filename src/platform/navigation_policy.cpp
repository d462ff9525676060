/*
 * Sorts a URL into stay, open in the browser or refuse. SplitOrigin cuts out scheme and authority,
 * the three Is...Url tests judge those parts, and DecideNavigation applies the tests in order.
 * Text that does not parse fails every test and is refused.
 */
#include "platform/navigation_policy.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace tavelund::platform {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Both views point into the URL passed to SplitOrigin and are valid only as long as its text.
struct Origin {
  std::string_view scheme;
  std::string_view authority;
};

// Scheme and authority of "scheme://authority/...", or nothing when the text has no such form.
std::optional<Origin> SplitOrigin(std::string_view url) {
  const std::size_t colon = url.find(':');
  // An empty scheme is rejected here, so scheme[0] below always exists.
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = url.substr(0, colon);
  const bool scheme_ok =
      std::isalpha(static_cast<unsigned char>(scheme[0])) &&
      std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      });
  if (!scheme_ok || url.substr(colon, 3) != "://") return std::nullopt;
  std::string_view rest = url.substr(colon + 3);
  return Origin{scheme, rest.substr(0, rest.find_first_of("/?#"))};
}

// The unsigned cast keeps UTF-8 bytes above 0x7f from counting as negative, and so as control
// characters.
bool HasControlOrSpace(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

bool IsPort(std::string_view digits) {
  return !digits.empty() && digits.size() <= 5 &&
         std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

bool IsLoopbackPreviewUrl(std::string_view url) {
  const std::optional<Origin> origin = SplitOrigin(url);
  if (!origin || HasControlOrSpace(url) || !EqualsIgnoringCase(origin->scheme, "http")) return false;
  for (std::string_view host : {std::string_view("127.0.0.1:"), std::string_view("localhost:")}) {
    // Strictly longer, so "localhost:" with no port fails.
    if (origin->authority.size() > host.size() &&
        EqualsIgnoringCase(origin->authority.substr(0, host.size()), host)) {
      return IsPort(origin->authority.substr(host.size()));
    }
  }
  return false;
}

bool IsInterfaceUrl(std::string_view url) {
  const std::optional<Origin> origin = SplitOrigin(url);
  // The authority must be the bare host: "main@evil", "main:1" or "main.evil" are other places.
  return origin && EqualsIgnoringCase(origin->scheme, kInterfaceScheme) &&
         EqualsIgnoringCase(origin->authority, kInterfaceHost);
}

bool IsWebUrl(std::string_view url) {
  const std::optional<Origin> origin = SplitOrigin(url);
  return origin && !HasControlOrSpace(url) && !origin->authority.empty() &&
         (EqualsIgnoringCase(origin->scheme, "http") ||
          EqualsIgnoringCase(origin->scheme, "https"));
}

NavigationDecision DecideNavigation(std::string_view url, bool new_window) {
  if (!new_window && IsInterfaceUrl(url)) return NavigationDecision::kAllow;
  // A project's preview inside the interface's frame. The page script never installs the bridge
  // there, and calls from it lack the launch's secret.
  if (!new_window && IsLoopbackPreviewUrl(url)) return NavigationDecision::kAllow;
  if (IsWebUrl(url)) return NavigationDecision::kOpenInBrowser;
  return NavigationDecision::kRefuse;
}

}  // namespace tavelund::platform
