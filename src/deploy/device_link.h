// Linking the editor to the teacher's platform account: a browser sign-in at the platform (PKCE
// with a loopback redirect, auth/), the exchange of its code for a platform session and of the
// session for a long-lived device token, which is then kept in the keyring (device_token.h).
// Also the texts a teacher reads when linking fails.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "auth/pkce.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http_client.h"
#include "core/result.h"
#include "platform/browser_opener.h"

namespace tavelund::deploy {

// Sentinels of linking, tested with core::Is through any wrapping.
inline const core::Error ErrLinkNotApproved = core::Error::Sentinel("ErrLinkNotApproved", "tavelund 연동이 승인되지 않았습니다");
inline const core::Error ErrLinkSessionInvalid =
    core::Error::Sentinel("ErrLinkSessionInvalid", "tavelund 세션이 유효하지 않습니다");
inline const core::Error ErrAutoLinkUnavailable =
    core::Error::Sentinel("ErrAutoLinkUnavailable", "tavelund 자동 연동을 사용할 수 없습니다");
inline const core::Error ErrBrowserUnavailable = core::Error::Sentinel("ErrBrowserUnavailable", "시스템 브라우저를 열 수 없습니다");
inline const core::Error ErrLinkServerUnavailable =
    core::Error::Sentinel("ErrLinkServerUnavailable", "tavelund 서버가 일시적으로 응답하지 않습니다");

// Where the linking flow goes: TAVELUND_BASE_URL with surrounding white space and trailing "/"
// removed when that leaves something, else the platform's built-in origin. Deploying and app
// listing never use it. LinkDevice holds it to the outbound URL policy before any use.
std::string ResolveTavelundRootURL();

// Links the device: the root URL (refused unchanged by ValidateOutboundURL when the policy says
// no), AcquireDeviceToken with the default client, SaveLinkedDeviceToken, the audit line (its
// failure ignored). Gives the masked token. Every failure leaves the stored token as it was.
core::Result<std::string> LinkDevice(const core::Context& ctx, std::string_view provider,
                                     const platform::BrowserOpenFunc& openBrowser);

// The whole browser flow, giving the new device token (not stored). `client` may be null (one
// with a 30-second total time-out per request). The loopback server is closed whatever happens.
// Failures, in order: ErrBrowserUnavailable without `openBrowser`; GeneratePKCEParams' and the
// loopback server's own errors; BuildTavelundAuthorizeURL's; "%w: %v" with ErrBrowserUnavailable
// and the opener's error; "%w: %v" with ErrLinkNotApproved and the wait's error (a refused or
// forged redirect, or 180 seconds, or the caller's deadline, without one), ErrLinkNotApproved for
// a redirect without a code; then ExchangeTavelundSession's and IssueDeviceToken's errors.
core::Result<std::string> AcquireDeviceToken(const core::Context& ctx,
                                             std::shared_ptr<core::HttpClient> client,
                                             std::string_view rootURL, std::string_view provider,
                                             const platform::BrowserOpenFunc& openBrowser);

// The platform's authorize address: the root's scheme and host with the path
// /api/auth/oauth/<provider> (trimmed, lower-cased, "google" when empty, escaped as one path
// segment) and the query code_challenge, code_challenge_method=S256, redirect_uri, state.
// Failures: "PKCE 매개변수가 필요합니다" without params; "서버 주소를 해석하지 못했습니다: %w".
core::Result<std::string> BuildTavelundAuthorizeURL(std::string_view rootURL,
                                                    std::string_view provider,
                                                    std::string_view redirectURI,
                                                    const auth::PKCEParams* params);

// POSTs {code, code_verifier} to <root>/api/auth/oauth/token and gives the session token.
// Failures: "tavelund 에 연결하지 못했습니다: %w" (transport), a reply over 1 MiB unchanged,
// ErrAutoLinkUnavailable (404), "%w (HTTP %d)" with ErrLinkServerUnavailable (429, 5xx),
// "tavelund 응답을 해석하지 못했습니다" (200 that is not the record), ErrLinkNotApproved (200
// without a token), "%w (HTTP %d)" with ErrLinkNotApproved (any other status, redirects too).
core::Result<std::string> ExchangeTavelundSession(const core::Context& ctx,
                                                  std::shared_ptr<core::HttpClient> client,
                                                  std::string_view rootURL, std::string_view code,
                                                  std::string_view codeVerifier);

// POSTs {name, scopes:["deploy"], ttl_days:120} with the cookie tv_session to
// <root>/api/devices/tokens and gives the trimmed device token. A blank `name` becomes
// deviceTokenName(). Failures: ErrLinkSessionInvalid before any request for a blank session (or
// one holding a control character, which no cookie may carry); "tavelund 에 연결하지 못했습니다:
// %w"; a reply over 1 MiB unchanged; ErrLinkSessionInvalid (401); ErrAutoLinkUnavailable (404);
// "%w (HTTP %d)" with ErrLinkServerUnavailable (429, 5xx); "기기 토큰을 발급받지 못했습니다
// (HTTP %d)" (other than 200 and 201); "발급 응답을 해석하지 못했습니다"; ErrInvalidDeviceToken.
core::Result<std::string> IssueDeviceToken(const core::Context& ctx,
                                           std::shared_ptr<core::HttpClient> client,
                                           std::string_view rootURL, std::string_view sessionToken,
                                           std::string_view name);

// The teacher-facing text for a link failure: "" for success, else the explanation of the first
// sentinel `err` wraps, in the order of the table in device_link.cpp.
std::string AutoLinkMessage(const core::Error& err);

// "타벨룬드 에디터 " and the computer's host name, or "교사 PC" when it is unreadable or blank.
std::string deviceTokenName();

// The audit line of a completed link, with the masked token only. Its error is the caller's to
// ignore.
core::Error recordMaskedLinkAudit(std::string_view token);

}  // namespace tavelund::deploy
