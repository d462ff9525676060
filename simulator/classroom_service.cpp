// The classroom cloud's webhook receiver: it keeps what it was sent (for the control API) and
// answers as the tests chose, a redirect included.
#include "simulator/service_handlers.h"

namespace tavelund::sim {

namespace {

constexpr std::size_t kKeptDeliveries = 100;

}  // namespace

SimResponse ReceiveWebhook(ServiceContext ctx, const SimRequest& request) {
  SimState& s = ctx.state;
  if (s.webhook_deliveries.size() >= kKeptDeliveries) {
    s.webhook_deliveries.erase(s.webhook_deliveries.begin());
  }
  s.webhook_deliveries.push_back({.method = request.method,
                                  .path = request.path,
                                  .content_type = request.Header("content-type"),
                                  .body = request.body,
                                  .received_at = Clock::now()});
  auto it = s.webhook_answers.find(request.path);
  if (it == s.webhook_answers.end()) it = s.webhook_answers.find("");
  const WebhookAnswer answer = it != s.webhook_answers.end() ? it->second : WebhookAnswer{};
  // 204 and 304 carry no body at all.
  const bool bodiless = answer.status == 204 || answer.status == 304;
  SimResponse response = JsonResponse(answer.status, bodiless ? "" : "{\"received\":true}");
  if (!answer.location.empty()) response.headers.emplace_back("Location", answer.location);
  return response;
}

}  // namespace tavelund::sim
