/*
 * Picks a Korean sentence for a failed request by testing what the error is, not what its text
 * says. Cancellation and deadline come first, then the client's own limits on body size and
 * redirects, and last the curl code inside an HttpTransportFailure. The chosen sentence wraps the
 * original error, so callers can still test its identity. An error that matches nothing, and an
 * empty one, comes back as it was.
 */
#include "core/http_failure_text.h"

#include <curl/curl.h>

#include <string_view>

#include "core/context.h"
#include "core/http_client.h"

namespace tavelund::core {

namespace {

std::string_view CurlFailureText(int code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "서버 주소를 찾지 못했습니다. 인터넷 연결을 확인하고 다시 시도해 주세요";
    case CURLE_COULDNT_CONNECT:
      return "서버에 연결하지 못했습니다. 인터넷 연결을 확인하고 잠시 뒤 다시 시도해 주세요";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return "서버의 보안 인증서를 확인하지 못해 연결을 멈췄습니다. 공용 와이파이나 보안 프로그램이 "
             "연결을 가로채고 있지 않은지 확인해 주세요";
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return "서버와의 연결이 중간에 끊겼습니다. 잠시 뒤 다시 시도해 주세요";
    default:
      return "서버와 통신하지 못했습니다. 인터넷 연결을 확인하고 잠시 뒤 다시 시도해 주세요";
  }
}

}  // namespace

Error ExplainHttpFailure(const Error& err) {
  if (!err) return err;
  auto korean = [&](std::string_view text) { return Error::Wrapping(std::string(text), {err}); };
  // The first match decides the wording. An error that is both ErrCanceled and an
  // HttpTransportFailure is told as a cancellation, so the curl test has to stay last.
  if (Is(err, ErrCanceled)) return korean("요청을 취소했습니다");
  if (Is(err, ErrDeadlineExceeded)) {
    return korean("서버가 제한 시간 안에 답하지 않았습니다. 인터넷 연결을 확인하고 잠시 뒤 다시 시도해 주세요");
  }
  if (Is(err, ErrHttpBodyTooLarge)) return korean("서버의 응답이 너무 커서 읽지 않았습니다");
  if (Is(err, ErrHttpTooManyRedirects)) return korean("서버가 다른 주소로 너무 여러 번 넘겨 요청을 멈췄습니다");
  if (const HttpTransportFailure* failure = As<HttpTransportFailure>(err)) {
    return korean(CurlFailureText(failure->curl_code));
  }
  return err;
}

}  // namespace tavelund::core
