#include "harness/outbound_url.h"

#include <gtest/gtest.h>

#include <string>

#include "harness/url_parse.h"

namespace tavelund::harness {
namespace {

constexpr std::string_view kSuffixes = "tavelund.kr, oskaro.kr, github.com, run.app, vercel.app";

std::string NotAllowed(std::string_view host) {
  return "허용되지 않은 아웃바운드 호스트입니다: " + std::string(host) +
         " (허용 접미사: " + std::string(kSuffixes) + ")";
}
std::string Private(std::string_view host) {
  return "사설 또는 루프백 IP로의 아웃바운드 접근은 차단되었습니다: " + std::string(host);
}

TEST(ValidateOutboundURLTest, Decisions) {
  struct Case {
    std::string url;
    std::string error;  // empty: allowed
  };
  const Case cases[] = {
      {"https://tavelund.kr/api/v1/apps", ""},
      {"  https://API.GitHub.COM:443/repos?q=1#top  ", ""},
      {"https://user:pw@relay.run.app/x", ""},
      {"HTTPS://my-app.vercel.app", ""},
      {"https://eviltavelund.kr/", NotAllowed("eviltavelund.kr")},
      {"https://github.com.evil.example/", NotAllowed("github.com.evil.example")},
      {"https://github.com@evil.example/", NotAllowed("evil.example")},
      {"https://github.com./", NotAllowed("github.com.")},
      {"https://8.8.8.8/", NotAllowed("8.8.8.8")},
      {"https://172.32.0.1/", NotAllowed("172.32.0.1")},
      {"http://tavelund.kr/", "보안 정책상 HTTPS 프로토콜만 허용됩니다 (현재: http)"},
      {"tavelund.kr/path", "보안 정책상 HTTPS 프로토콜만 허용됩니다 (현재: )"},
      {"ftp://github.com/", "보안 정책상 HTTPS 프로토콜만 허용됩니다 (현재: ftp)"},
      {"https://127.0.0.1:8443/", Private("127.0.0.1")},
      {"https://10.1.2.3/", Private("10.1.2.3")},
      {"https://172.31.255.255/", Private("172.31.255.255")},
      {"https://192.168.0.1/", Private("192.168.0.1")},
      {"https://169.254.1.1/", Private("169.254.1.1")},
      {"https://[::1]:8080/", Private("::1")},
      {"https://[FD00::1]/", Private("fd00::1")},
      {"https://[::ffff:127.0.0.1]/", Private("::ffff:127.0.0.1")},
      {" https:///path ", "호스트명이 누락되었습니다:  https:///path "},
      {"https:opaque", "호스트명이 누락되었습니다: https:opaque"},
      {"https://:443/", "호스트명이 누락되었습니다: https://:443/"},
      {"", "빈 URL은 요청할 수 없습니다."},
      {" \t\n", "빈 URL은 요청할 수 없습니다."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const core::Error err = ValidateOutboundURL(c.url);
    if (c.error.empty()) {
      EXPECT_TRUE(err.ok()) << err.message();
    } else {
      EXPECT_EQ(err.message(), c.error);
    }
  }
}

TEST(ValidateOutboundURLTest, ParseFailuresWrapTheParserError) {
  struct Case {
    std::string url;
    std::string message;
  };
  const Case cases[] = {
      {"://tavelund.kr", R"(잘못된 URL 형식: parse "://tavelund.kr": missing protocol scheme)"},
      {"https://[::1/", R"(잘못된 URL 형식: parse "https://[::1/": missing ']' in host)"},
      {"https://tavelund.kr:https/",
       R"(잘못된 URL 형식: parse "https://tavelund.kr:https/": invalid port ":https" after host)"},
      {"https://tave lund.kr/",
       R"(잘못된 URL 형식: parse "https://tave lund.kr/": invalid character " " in host name)"},
      {"https://%31%32%37.0.0.1/",
       R"(잘못된 URL 형식: parse "https://%31%32%37.0.0.1/": invalid URL escape "%31")"},
      {"https://tavelund.kr/%zz",
       R"(잘못된 URL 형식: parse "https://tavelund.kr/%zz": invalid URL escape "%zz")"},
      {"https://tavelund.kr/\x01",
       R"(잘못된 URL 형식: parse "https://tavelund.kr/\x01": net/url: invalid control character in URL)"},
      {"a:b/c:d", ""},  // a scheme, so opaque: refused later for the scheme
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const core::Result<ParsedUrl> parsed = ParseUrl(c.url);
    const core::Error err = ValidateOutboundURL(c.url);
    if (c.message.empty()) {
      EXPECT_TRUE(parsed.has_value());
      continue;
    }
    EXPECT_FALSE(parsed.has_value());
    ASSERT_FALSE(err.ok());
    EXPECT_EQ(err.message(), c.message);
    EXPECT_EQ(err.causes().size(), 1u);  // the parser's error stays reachable
  }
}

}  // namespace
}  // namespace tavelund::harness
