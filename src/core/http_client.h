// HTTP client: an interface the subsystems call, and a libcurl implementation. Every request has
// a total time-out (across all redirects), an optional idle limit, its own redirect choice, and
// an optional limit on the response body. Redirects are followed by the client itself, one hop at
// a time, under the rule of http_redirect.h: each target checked before it is requested,
// credentials never carried to another origin, a body never re-sent to one.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/result.h"

namespace tavelund::core {

// The response body grew past HttpRequest::body_limit.
inline const Error ErrHttpBodyTooLarge = Error::Sentinel("ErrHttpBodyTooLarge", "http: response body too large");
// The typed detail of a transfer curl itself gave up on (no connection, TLS, a cut connection):
// curl's error code, for callers that explain it (ExplainHttpFailure) rather than show curl's text.
struct HttpTransportFailure {
  int curl_code = 0;
};
// More redirects than HttpRequest::max_redirects.
inline const Error ErrHttpTooManyRedirects = Error::Sentinel("ErrHttpTooManyRedirects", "stopped after too many redirects");
// No byte went either way for HttpRequest::stall_timeout.
inline const Error ErrHttpStalled =
    Error::Sentinel("ErrHttpStalled", "상대 서버가 한동안 아무 데이터도 보내지 않아 연결을 끊었습니다");

enum class RedirectMode {
  // Follow 301, 302, 303, 307 and 308, each target checked by vet_redirect first (a request
  // without vet_redirect fails at its first redirect with ErrHttpRedirectUnchecked), under the
  // rule of NextRedirectHop (http_redirect.h).
  kFollow,
  kRefuse,  // answer the redirect response itself, as received
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Total time for the request and every redirect; zero means none (the context still ends it).
  std::chrono::milliseconds timeout{30000};
  // The transfer ends with ErrHttpStalled once no byte went either way for this long (zero: no
  // such limit). Checked about once a second, so it ends a stall within a second of the limit.
  std::chrono::milliseconds stall_timeout{0};
  RedirectMode redirects = RedirectMode::kFollow;
  int max_redirects = 10;
  // Called with the absolute target of every redirect before it is followed; required to follow
  // any. A failure stops the request; the call then fails with `METHOD "target": <failure>`, the
  // failure kept testable.
  std::function<Error(std::string_view target_url)> vet_redirect;
  // At most this many body bytes are accepted (0: no limit); more gives ErrHttpBodyTooLarge.
  std::size_t body_limit = 0;
  // The caller wants the status only: the transfer ends once the headers are in and the body is
  // never read (HttpResponse::body stays empty), so a peer cannot make us hold a large answer.
  bool discard_body = false;
  // When set, each piece of every response's body (a redirect's too) goes here with that
  // response's status, as it arrives, instead of into HttpResponse::body. A failure stops the
  // transfer; the call then fails with `METHOD "url": <failure>`, the failure kept testable.
  std::function<Error(int status, std::string_view piece)> body_sink;
};

struct HttpResponse {
  int status = 0;
  // Header names lower-cased, in the order received (of the last response only).
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string url;  // the address that answered, after any redirects

  // The first value of header `name` (any letter case), or "".
  std::string Header(std::string_view name) const;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends the request. Errors print as Go's client does, `METHOD "url": reason`: a transport
  // failure; a time-out (wrapping ErrDeadlineExceeded, also when the context's deadline passed);
  // a canceled context (wrapping ErrCanceled); a refused redirect; ErrHttpTooManyRedirects;
  // ErrHttpBodyTooLarge. Any status code is a response, not an error.
  virtual Result<HttpResponse> Do(const Context& ctx, const HttpRequest& request) = 0;
};

struct HttpClientOptions {
  // Connection re-routing in CURLOPT_CONNECT_TO form, "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT":
  // the URL, Host header and TLS name stay as written (tests reach local servers this way).
  std::vector<std::string> connect_to;
  // PEM certificates trusted in addition to the system's certificate authorities.
  std::string extra_ca_pem;
};

// A client over libcurl. Safe to use from several threads at once. The build flavour's routes and
// trust (build_flavour.h; none in production) are added to `options`.
std::shared_ptr<HttpClient> NewCurlHttpClient(HttpClientOptions options = {});

}  // namespace tavelund::core
