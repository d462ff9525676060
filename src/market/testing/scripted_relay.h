// A relay for relay-client tests, in process: an HTTP client whose answers a test scripts per
// request and which remembers every request it was sent.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/http_client.h"

namespace tavelund::market::testing {

class ScriptedRelay final : public core::HttpClient {
 public:
  using Answer = std::function<core::Result<core::HttpResponse>(const core::HttpRequest&)>;

  explicit ScriptedRelay(Answer answer) : answer_(std::move(answer)) {}

  core::Result<core::HttpResponse> Do(const core::Context&, const core::HttpRequest& request) override {
    {
      std::lock_guard lock(mu_);
      requests_.push_back(request);
    }
    return answer_(request);
  }

  std::vector<core::HttpRequest> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  // The requests whose URL contains `part`.
  std::vector<core::HttpRequest> RequestsTo(std::string_view part) const {
    std::vector<core::HttpRequest> found;
    for (const core::HttpRequest& r : requests()) {
      if (r.url.find(part) != std::string::npos) found.push_back(r);
    }
    return found;
  }

 private:
  Answer answer_;
  mutable std::mutex mu_;
  std::vector<core::HttpRequest> requests_;
};

inline core::HttpResponse Reply(int status, std::string body) {
  return core::HttpResponse{.status = status, .headers = {}, .body = std::move(body), .url = {}};
}

// The value of header `name` in `request` (exact name), or "".
inline std::string HeaderOf(const core::HttpRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.headers) {
    if (key == name) return value;
  }
  return {};
}

}  // namespace tavelund::market::testing
