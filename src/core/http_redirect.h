// The rule every followed redirect obeys, apart from the transfer itself: which origin a URL
// belongs to, which headers carry credentials, and how the next request is formed from the one a
// server redirected. Pure functions, so the rule is tested without a server.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/result.h"

namespace tavelund::core {

// A 307 or 308 would re-send a body (or a method other than GET and HEAD) to another origin.
inline const Error ErrHttpRedirectResendsBody =
    Error::Sentinel("ErrHttpRedirectResendsBody", "이 요청의 본문을 다른 주소로 다시 보내는 리디렉션은 따르지 않습니다");
// A request that follows redirects came without a check of their targets.
inline const Error ErrHttpRedirectUnchecked =
    Error::Sentinel("ErrHttpRedirectUnchecked", "리디렉션 대상을 확인할 수 없어 따르지 않습니다");

// "scheme://host:port" of an absolute http or https URL: scheme and host lower-cased, user
// information dropped, the default port written out. "" when `url` has no such form, which
// compares unequal to every origin, an empty one included (SameOrigin says so).
std::string HttpOrigin(std::string_view url);
// Both URLs have an origin and it is the same one.
bool SameOrigin(std::string_view a, std::string_view b);

// Whether a header carries credentials that belong to the origin it was first sent to:
// Authorization, Proxy-Authorization, Cookie and the editor's own token headers (any letter case).
bool IsCredentialHeader(std::string_view name);

struct RedirectHop {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The request to send after `from` was answered with redirect `status` to `target` (absolute):
//  - 303 turns any method but HEAD into GET, 301 and 302 turn POST into GET; a request turned
//    into GET loses its body and the headers that described it (Content-Type, Content-Length…);
//  - 307 and 308 keep method and body, but only towards the same origin: a request that would
//    re-send a body, or a method other than GET and HEAD, elsewhere fails with
//    ErrHttpRedirectResendsBody;
//  - towards another origin, or from https to http, credential headers are dropped.
Result<RedirectHop> NextRedirectHop(const RedirectHop& from, int status, std::string_view target);

}  // namespace tavelund::core
