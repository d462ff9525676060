// The places a project is published to: the hosting platform (the packed archive, uploaded with
// the device token), a custom webhook (a JSON notice about the build output) and a git remote (a
// push of the project's branch); and the teacher's apps on the platform to deploy into. Every
// deploy inspects the project first (inspect.h). A deploy may answer a result and an error
// together: Partial without a value means "no result, only the error".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/context.h"
#include "core/http_client.h"
#include "core/json.h"
#include "core/result.h"
#include "deploy/deploy_result.h"

namespace tavelund::deploy {

inline constexpr std::string_view kTargetTavelund = "tavelund";
inline constexpr std::string_view kTargetWebhook = "webhook";
inline constexpr std::string_view kTargetGit = "git";

// No app, or more than one, was named for a platform deploy.
inline const core::Error ErrNoAppChosen = core::Error::Sentinel("ErrNoAppChosen", "배포할 앱을 선택해 주세요");

// One of the teacher's apps on the platform.
struct CloudApp {
  std::int64_t ID = 0;
  std::string Name;
  std::string Slug;
};
constexpr auto JsonFields(std::type_identity<CloudApp>) {
  return std::tuple{json::Field("id", &CloudApp::ID), json::Field("title", &CloudApp::Name),
                    json::Field("slug", &CloudApp::Slug)};
}

// Deploys `project_root` (absolute) into the platform app of `app_ids` through a fresh client,
// with the request's 30-second total time-out and redirects answered, never followed.
core::Partial<DeployResult> DeployTavelund(const core::Context& ctx,
                                           const std::string& project_root,
                                           std::string_view device_token, std::string_view slug,
                                           std::span<const std::int64_t> app_ids);

// The platform deploy over `client`, step by step:
//  - the token (`device_token` trimmed, else GetLinkedDeviceToken()) must pass IsDeviceToken:
//    else no result and ErrInvalidDeviceToken;
//  - InspectDeployFiles: a refusal gives a failed result carrying its text, and the refusal;
//  - PackageDistToZip (which may build first): its error alone;
//  - exactly one positive app id, checked only now (after a possible build): else ErrNoAppChosen;
//  - the deploy address must pass ValidateOutboundURL: else its error alone; the slug travels as
//    the query value `workspace`;
//  - an audit line "프로젝트 <slug> 배포 시도 (토큰: tvt_****)" (never more than four characters of
//    the token), then a POST of the archive with the Bearer token;
//  - a transport failure gives the result "tavelund 배포 요청에 실패했습니다: <error>" and the
//    error; a reply that is not the platform's JSON (whatever its status, a redirect included)
//    gives "tavelund 응답을 해석하지 못했습니다: <error>" and the error;
//  - otherwise a result and no error: published only for a 2xx reply saying so, with the URL, the
//    app id, the revision and the SHA-256 of exactly the bytes sent; unpublished with the
//    platform's reason, else its reason code, else the plain "not published" message.
core::Partial<DeployResult> deployTavelundWithClient(const core::Context& ctx,
                                                     const std::string& project_root,
                                                     std::string_view device_token,
                                                     std::string_view slug,
                                                     core::HttpClient& client,
                                                     std::span<const std::int64_t> app_ids);

// Posts {"artifacts":<VerifyArtifacts summary or null>,"project":<slug>,"timestamp":<now>} to the
// webhook. The URL (trimmed) must pass ValidateOutboundURL ("웹훅 엔드포인트 보안 정책 위반: %w",
// no result). Then the project is built when its output is missing or stale (BuildIfStale): a
// failed build gives a failed result carrying the build's text and AutoBuild, and the error,
// and nothing is posted. InspectDeployFiles' refusal gives no result. Redirects are followed,
// each target checked by ValidateOutboundURL first; a refused hop, like any transport failure,
// gives the result "커스텀 웹훅 전송 실패: <error>" and the error. Any status gives a result without error,
// "웹훅 응답 코드: <status>", successful only for 2xx. The reply's body is never read.
core::Partial<DeployResult> DeployWebhook(const core::Context& ctx, const std::string& project_root,
                                          std::string_view webhook_url, std::string_view slug);

// Inspects, then git::PushBranch. A refusal of the inspection gives no result; a failed push gives
// a failed result carrying the push error's text, and the error.
core::Partial<DeployResult> DeployGit(const core::Context& ctx, const std::string& project_root,
                                      std::string_view remote, std::string_view branch);

// The teacher's apps. Errors: ErrInvalidDeviceToken; the transport's (a body over 1 MiB
// included); "앱 목록 요청 실패 (<status>)" for any status but 200. A reply that does not decode
// gives what was decoded together with the decode error.
core::Partial<std::vector<CloudApp>> ListCloudApps(const core::Context& ctx,
                                                   std::string_view device_token);

}  // namespace tavelund::deploy
