/*
 * Runs a single table of addresses through DecideNavigation and compares each verdict with the one
 * written beside it. The rows pair addresses that differ in one detail, such as the port, the
 * scheme or the new_window flag, so that a change in any of these rules shows up as a failing row.
 */
#include "platform/navigation_policy.h"

#include <gtest/gtest.h>

namespace tavelund::platform {
namespace {

TEST(DecideNavigationTest, OnlyTheInterfaceOriginStaysAndWebLinksLeave) {
  using enum NavigationDecision;
  struct Case {
    std::string_view url;
    bool new_window;
    NavigationDecision want;
  };
  // Port 5173 on loopback stays over plain http, but the same host without a port, or over https,
  // leaves as an ordinary web link. In the row with "@", the text before it is user information,
  // so the real host is the one after it.
  const Case cases[] = {
      {"app://main/index.html", false, kAllow},
      {"app://main/", false, kAllow},
      {"APP://Main/assets/x.js?v=1#top", false, kAllow},
      {"app://main", false, kAllow},
      // Look-alikes of the interface origin are other places.
      {"app://main.evil/index.html", false, kRefuse},
      {"app://main@evil/index.html", false, kRefuse},
      {"app://main:8080/index.html", false, kRefuse},
      {"app://other/index.html", false, kRefuse},
      {"app:main/index.html", false, kRefuse},
      // The interface never opens a second window of itself.
      {"app://main/index.html", true, kRefuse},
      {"https://tavelund.kr/apps", false, kOpenInBrowser},
      {"http://127.0.0.1:5173/", true, kOpenInBrowser},
      {"http://127.0.0.1:5173/", false, kAllow},
      {"http://localhost:41234/assets/a.js", false, kAllow},
      {"http://127.0.0.1/", false, kOpenInBrowser},
      {"http://127.0.0.1:80@evil.example/", false, kOpenInBrowser},
      {"http://127.0.0.1.evil.example:80/", false, kOpenInBrowser},
      {"https://127.0.0.1:5173/", false, kOpenInBrowser},
      {"HTTPS://example.com", true, kOpenInBrowser},
      // Nothing but web pages goes to the system opener.
      {"file:///etc/passwd", false, kRefuse},
      {"file:///home/t/evil.desktop", true, kRefuse},
      {"javascript:alert(1)", false, kRefuse},
      {"data:text/html,hi", true, kRefuse},
      {"about:blank", false, kRefuse},
      {"https://", false, kRefuse},
      {"https://a.example/x y", false, kRefuse},
      {"--help", false, kRefuse},
      {"", false, kRefuse},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ carries on after a mismatch, so one run reports every failing row; the streamed
    // address tells them apart.
    EXPECT_EQ(DecideNavigation(c.url, c.new_window), c.want)
        << c.url << " new_window=" << c.new_window;
  }
}

}  // namespace
}  // namespace tavelund::platform
