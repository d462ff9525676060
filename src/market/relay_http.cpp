// What every relay request shares: the session check, the URL, the bearer token, the body limit
// and the reading of a refusal.
#include <chrono>
#include <utility>

#include "core/http_failure_text.h"
#include "core/json.h"
#include "core/strings.h"
#include "market/errors.h"
#include "market/ids.h"
#include "market/relay_status_error.h"
#include "market/submitter.h"

namespace tavelund::market {

constexpr auto JsonFields(std::type_identity<SubmissionReply::Submission>) {
  using S = SubmissionReply::Submission;
  return std::tuple{json::Field("id", &S::id),
                    json::Field("submissionRequestId", &S::submissionRequestId),
                    json::Field("artifactId", &S::artifactId),
                    json::Field("authorUserId", &S::authorUserId),
                    json::Field("status", &S::status),
                    json::Field("submittedAt", &S::submittedAt),
                    json::Field("serverVerification", &S::serverVerification)};
}
constexpr auto JsonFields(std::type_identity<SubmissionReply>) {
  return std::tuple{json::Field("success", &SubmissionReply::success),
                    json::Field("submission", &SubmissionReply::submission)};
}

namespace {
constexpr auto kRelayTimeout = std::chrono::seconds(300);
}  // namespace

core::Result<Session> Submitter::ValidSession(const core::Context& ctx) const {
  if (!SessionOf) return ErrMarketSignInRequired;
  std::optional<Session> session = SessionOf(ctx);
  if (!session || !session->Valid()) return ErrMarketSignInRequired;
  if (std::optional<std::string> bound = BoundAccount(ctx);
      bound && *bound != core::TrimSpace(session->UserID)) {
    return ErrAccountChanged;
  }
  return *std::move(session);
}

std::string Submitter::Endpoint(std::string_view path) const {
  std::string base = BaseURL;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + std::string(path);
}

core::SystemTime Submitter::CurrentTime() const {
  return Now ? Now() : std::chrono::system_clock::now();
}

std::string Submitter::NextID() const { return NewID ? NewID() : NewRandomID(); }

core::Result<std::string> Submitter::Do(const core::Context& ctx, const Session& session,
                                        core::HttpRequest request) const {
  request.headers.emplace_back("Authorization", "Bearer " + session.Token);
  request.timeout = kRelayTimeout;
  // The relay answers where it was asked; a redirect would carry the teacher's session (and an
  // upload) somewhere else, so it is an answer, never followed.
  request.redirects = core::RedirectMode::kRefuse;
  // A longer body is not read: for a reply that big, reading stops with an error of its own.
  request.body_limit = kRelayReplyLimit;
  std::shared_ptr<core::HttpClient> client = HTTPClient ? HTTPClient : core::NewCurlHttpClient();
  core::Result<core::HttpResponse> response = client->Do(ctx, request);
  // Curl's and the context's English texts name the address; the teacher gets them in Korean.
  if (!response) return core::ExplainHttpFailure(response.error());
  if (response->status >= 200 && response->status <= 299) return std::move(response->body);
  return NewRelayStatusError(response->status, response->body);
}

core::Result<SubmissionReply> Submitter::PostSubmission(const core::Context& ctx,
                                                        const std::string& record) const {
  Session session = TRY(ValidSession(ctx));
  core::HttpRequest request{.method = "POST",
                            .url = Endpoint("/api/classroom/relay/market-submissions"),
                            .headers = {{"Content-Type", "application/json"}},
                            .body = record};
  core::Result<std::string> body = Do(ctx, session, std::move(request));
  if (!body) return core::Errorf("출품 접수 실패: {}", body.error());
  SubmissionReply reply;
  if (core::Error err = json::Read(*body, reply)) {
    return core::Errorf("출품 접수 응답을 읽지 못했습니다: {}", err);
  }
  return reply;
}

}  // namespace tavelund::market
