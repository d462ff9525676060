// The handlers behind services.h, one per request kind; each runs with the state's lock held.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/json_writer.h"
#include "simulator/services.h"

namespace tavelund::sim {

// Sign-in service and platform sign-in (sign_in_service.cpp).
SimResponse NativeAuthorize(ServiceContext ctx, const SimRequest& request);
SimResponse NativeSession(ServiceContext ctx, const SimRequest& request);
SimResponse OAuthAuthorize(ServiceContext ctx, const SimRequest& request, std::string_view provider);
SimResponse OAuthToken(ServiceContext ctx, const SimRequest& request);
SimResponse IssueDeviceToken(ServiceContext ctx, const SimRequest& request);

// Hosting platform (platform_service.cpp).
SimResponse ListApps(ServiceContext ctx, const SimRequest& request);
SimResponse Deploy(ServiceContext ctx, const SimRequest& request, std::int64_t app_id);
SimResponse Attest(ServiceContext ctx, const SimRequest& request, std::int64_t app_id);

// Marketplace relay (relay_service.cpp).
SimResponse UploadArtifact(ServiceContext ctx, const SimRequest& request);
SimResponse PostSubmission(ServiceContext ctx, const SimRequest& request);
SimResponse FetchSubmission(ServiceContext ctx, const SimRequest& request);
SimResponse IssueDeploymentNonce(ServiceContext ctx, const SimRequest& request);

// Classroom cloud: the webhook receiver (classroom_service.cpp).
SimResponse ReceiveWebhook(ServiceContext ctx, const SimRequest& request);

// Release server (release_service.cpp).
SimResponse ReleaseManifest(ServiceContext ctx, const SimRequest& request);
SimResponse ReleaseFile(ServiceContext ctx, const SimRequest& request, std::string_view name);

// JSON form of a submission as the relay shows it (relay_service.cpp; also the control API).
std::string SubmissionJson(const Submission& submission);
// An account as the sign-in service gives it.
void WriteAccount(json::Writer& writer, const Account& account);

}  // namespace tavelund::sim
