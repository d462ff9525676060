/*
 * Links the editor to a platform account through a browser sign-in followed by two requests.
 * LinkDevice settles and checks the root address, has AcquireDeviceToken run the sign-in, then
 * saves the token before it writes the audit line. During the sign-in a loopback server receives
 * the browser's redirect; its code is traded for a session and the session for the device token,
 * so each step needs the result of the one before. AutoLinkMessage later picks the teacher's text
 * by the sentinel a failure wraps.
 */
#include "deploy/device_link.h"

#include <unistd.h>

#include <chrono>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "auth/authorize_url.h"
#include "auth/loopback_server.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/strings.h"
#include "deploy/device_token.h"
#include "harness/audit_log.h"
#include "harness/outbound_url.h"
#include "harness/url_parse.h"

namespace tavelund::deploy {

namespace {

// Counts from just after the browser opens and covers the two requests as well as the wait: a
// redirect after 170 seconds leaves them 10 seconds together.
constexpr auto kCallbackWait = std::chrono::seconds(180);

std::string WithoutTrailingSlashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

// `text` escaped as one path segment: what may not stand in a segment ("/", "?", "%", ...) as
// %XX, so a provider name can never reach another path or the query.
std::string PathSegmentEscape(std::string_view text) {
  // Works byte by byte, so "a/b" becomes "a%2Fb" and a multi-byte UTF-8 character becomes one %XX
  // per byte. The bytes are unsigned because c >> 4 indexes kHex and must stay within 0 to 15.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      std::string_view("-_.~$&+:=@").find(static_cast<char>(c)) !=
                          std::string_view::npos;
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// One row of AutoLinkMessage's table. It owns nothing: it points at a sentinel and a string
// literal, both of which last as long as the program.
struct LinkMessage {
  const core::Error* error;
  std::string_view text;
};

}  // namespace

std::string ResolveTavelundRootURL() {
  const std::string configured = core::GetEnv("TAVELUND_BASE_URL");
  const std::string root = WithoutTrailingSlashes(core::TrimSpace(configured));
  // A setting of only spaces or slashes, such as " // ", is trimmed to nothing and counts as
  // unset.
  if (!root.empty()) return root;
  return std::string(settings::kPlatformOrigin);
}

core::Result<std::string> BuildTavelundAuthorizeURL(std::string_view rootURL,
                                                    std::string_view provider,
                                                    std::string_view redirectURI,
                                                    const auth::PKCEParams* params) {
  // Checked first because the query below reads the challenge and the state through this pointer.
  if (params == nullptr) return core::Error::New("PKCE 매개변수가 필요합니다");
  core::Result<harness::ParsedUrl> root = harness::ParseUrl(WithoutTrailingSlashes(rootURL));
  if (!root) return core::Errorf("서버 주소를 해석하지 못했습니다: {}", root.error());

  std::string name = core::ToLowerAscii(core::TrimSpace(provider));
  if (name.empty()) name = "google";
  const std::string path = "/api/auth/oauth/" + PathSegmentEscape(name);

  std::string url;
  if (!root->scheme.empty()) url += root->scheme + ":";
  if (root->has_authority) url += "//" + root->host;
  url += path;
  // The verifier is left out on purpose: the browser carries only its S256 challenge, and the
  // verifier itself goes out later with the code.
  const std::pair<std::string_view, std::string_view> query[] = {
      {"code_challenge", params->CodeChallenge},
      {"code_challenge_method", "S256"},
      {"redirect_uri", redirectURI},
      {"state", params->State},
  };
  // "?" goes before the first pair and "&" before the others. Only values are escaped, since the
  // keys are plain literals.
  char separator = '?';
  for (const auto& [key, value] : query) {
    url += separator;
    url += std::string(key) + "=" + auth::QueryEscape(value);
    separator = '&';
  }
  return url;
}

core::Result<std::string> AcquireDeviceToken(const core::Context& ctx,
                                             std::shared_ptr<core::HttpClient> client,
                                             std::string_view rootURL, std::string_view provider,
                                             const platform::BrowserOpenFunc& openBrowser) {
  if (!openBrowser) return ErrBrowserUnavailable;
  // Filled in here so that both requests below share one client.
  if (!client) client = core::NewCurlHttpClient();

  const auth::PKCEParams params = TRY(auth::GeneratePKCEParams());
  // Closed (and its port released) when this function returns, whatever the outcome.
  const std::unique_ptr<auth::LoopbackServer> server = TRY(auth::LoopbackServer::Start(0));
  // The redirect must name the port the server really got, so the server has to be started before
  // the address can be built.
  const std::string redirect_uri = fmt::format("http://127.0.0.1:{}/callback", server->Port());
  const std::string authorize_url =
      TRY(BuildTavelundAuthorizeURL(rootURL, provider, redirect_uri, &params));

  if (core::Error opened = openBrowser(authorize_url)) {
    return core::Errorf("{}: {}", ErrBrowserUnavailable, opened.message());
  }

  // Every return from here on calls cancel first; a new early exit must do the same.
  auto [wait_ctx, cancel] = core::WithTimeout(ctx, kCallbackWait);
  // The state must come back exactly (the callback refuses anything else); the platform sends no
  // nonce, so none is checked.
  core::Result<auth::CallbackResult> callback = server->WaitForCallback(wait_ctx, params.State, "");
  (void)server->Close();
  if (!callback) {
    cancel();
    return core::Errorf("{}: {}", ErrLinkNotApproved, callback.error().message());
  }
  // A redirect can pass the state check and still carry no code, which leaves nothing to exchange.
  if (callback->Code.empty()) {
    cancel();
    return ErrLinkNotApproved;
  }
  core::Result<std::string> session =
      ExchangeTavelundSession(wait_ctx, client, rootURL, callback->Code, params.CodeVerifier);
  if (!session) {
    cancel();
    return session.error();
  }
  core::Result<std::string> token =
      IssueDeviceToken(wait_ctx, client, rootURL, *session, deviceTokenName());
  cancel();
  return token;
}

core::Result<std::string> LinkDevice(const core::Context& ctx, std::string_view provider,
                                     const platform::BrowserOpenFunc& openBrowser) {
  const std::string root = ResolveTavelundRootURL();
  // Checked before the browser opens or any request is made, so a refused address never receives a
  // code or a session.
  if (core::Error refused = harness::ValidateOutboundURL(root)) return refused;
  const std::string token = TRY(AcquireDeviceToken(ctx, nullptr, root, provider, openBrowser));
  // The token is stored before the audit line, which therefore records only links that were kept.
  if (core::Error err = SaveLinkedDeviceToken(token)) return err;
  (void)recordMaskedLinkAudit(token);
  return MaskDeviceToken(token);
}

std::string AutoLinkMessage(const core::Error& err) {
  if (!err) return {};
  static const LinkMessage kMessages[] = {
      {&ErrLinkNotApproved,
       "tavelund 연동이 완료되지 않았습니다. 브라우저에서 계정을 선택하고 승인해 주세요."},
      {&ErrLinkSessionInvalid,
       "tavelund 로그인이 만료되었습니다. [구글 계정으로 자동 연동]을 다시 눌러 주세요."},
      {&ErrAutoLinkUnavailable,
       "지금은 tavelund 자동 연동을 쓸 수 없습니다. 잠시 후 [구글 계정으로 자동 연동]을 다시 눌러 "
       "주세요."},
      {&ErrBrowserUnavailable,
       "시스템 브라우저를 열지 못했습니다. [구글 계정으로 자동 연동]을 다시 눌러 주세요."},
      {&ErrLinkServerUnavailable,
       "tavelund 서버가 일시적으로 응답하지 않습니다. 잠시 후 [구글 계정으로 자동 연동]을 다시 "
       "눌러 주세요."},
      {&ErrInvalidDeviceToken,
       "발급된 기기 토큰의 형식이 올바르지 않습니다. [구글 계정으로 자동 연동]을 다시 눌러 "
       "주세요."},
  };
  // The first match wins, and wrapping does not hide a sentinel: ErrLinkServerUnavailable with
  // "(HTTP 503)" added still finds its row. Errors without a row, such as a failed connection, get
  // the general text below.
  for (const LinkMessage& row : kMessages) {
    if (core::Is(err, *row.error)) return std::string(row.text);
  }
  return "tavelund 자동 연동에 실패했습니다. [구글 계정으로 자동 연동]을 다시 눌러 주세요.";
}

std::string deviceTokenName() {
  char host[256] = {};
  std::string_view name;
  // One byte less than the buffer is offered, so the zeroed last byte still ends a name that was
  // cut short. When the call fails, name stays empty and the fallback is used.
  if (::gethostname(host, sizeof host - 1) == 0) name = core::TrimSpace(host);
  return "타벨룬드 에디터 " + (name.empty() ? std::string("교사 PC") : std::string(name));
}

core::Error recordMaskedLinkAudit(std::string_view token) {
  return harness::RecordAuditEvent(
      "tavelund", "link", fmt::format("tavelund 기기 연동 완료 (토큰: {})", MaskDeviceToken(token)),
      true, "user");
}

}  // namespace tavelund::deploy
