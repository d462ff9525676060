#include "app/serve/serve_server.h"

#include <httplib.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "app/assets/content_security_policy.h"
#include "app/assets/packed_assets.h"
#include "app/serve/bridge_handler.h"
#include "app/serve/request_guard.h"
#include "core/log.h"

namespace tavelund::app::serve {

namespace {

constexpr std::size_t kMaxBodyBytes = 64u << 20;  // file contents travel in payloads
constexpr time_t kKeepAliveSeconds = 30;
constexpr std::size_t kKeepAliveRequests = 1'000'000;

std::vector<std::string_view> HeaderValues(const httplib::Request& req, const char* name) {
  std::vector<std::string_view> values;
  const auto [begin, end] = req.headers.equal_range(name);
  for (auto it = begin; it != end; ++it) values.emplace_back(it->second);
  return values;
}

// Headers of every response: nothing is sniffed, framed, cached by others or sent as Referer.
void SetCommonHeaders(httplib::Response& res) {
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Cross-Origin-Opener-Policy", "same-origin");
  res.set_header("Cross-Origin-Resource-Policy", "same-origin");
  res.set_header("Content-Security-Policy", std::string(kContentSecurityPolicy));
}

}  // namespace

struct ServeServer::Impl {
  httplib::Server server;
};

ServeServer::ServeServer(const App& app, std::string token)
    : impl_(std::make_unique<Impl>()), token_(std::move(token)) {
  httplib::Server& server = impl_->server;
  server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  server.set_tcp_nodelay(true);
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  server.set_keep_alive_max_count(kKeepAliveRequests);
  server.set_payload_max_length(kMaxBodyBytes);

  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const RequestFacts facts{
        .host = HeaderValues(req, "Host"),
        .origin = HeaderValues(req, "Origin"),
        .token = HeaderValues(req, kTokenHeader.data()),
        .bridge = std::string_view(req.path).starts_with(kBridgePrefix),
    };
    const Verdict verdict = GuardRequest(facts, {.port = port_, .token = token_});
    SetCommonHeaders(res);
    if (verdict == Verdict::kAllow) return httplib::Server::HandlerResponse::Unhandled;
    core::Logf("serve: {} {} 거부 (403): {}", req.method, facts.bridge ? "bridge" : "page",
               VerdictText(verdict));
    res.status = 403;
    res.set_header("Cache-Control", "no-store");
    res.set_content("forbidden\n", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });

  server.Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
    const PackedAsset* asset = FindPackedAsset(req.path);
    if (asset == nullptr) {
      res.status = 404;
      res.set_header("Cache-Control", "no-store");
      res.set_content("not found\n", "text/plain; charset=utf-8");
      return;
    }
    // Vite names everything under /assets/ by its content hash; the rest may change.
    const bool hashed = std::string_view(asset->path).starts_with("/assets/");
    res.set_header("Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache");
    res.set_content(reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size(),
                    std::string(asset->mime_type).c_str());
  });

  server.Post(R"(/__bridge/([A-Za-z]+))",
              [&app](const httplib::Request& req, httplib::Response& res) {
                const BridgeResponse reply = HandleBridgeCall(app, req.matches[1].str(), req.body);
                res.status = reply.status;
                res.set_header("Cache-Control", "no-store");
                res.set_content(reply.body, "application/json; charset=utf-8");
              });
}

ServeServer::~ServeServer() { Stop(); }

core::Error ServeServer::Bind(int port) {
  httplib::Server& server = impl_->server;
  if (port == 0) {
    port_ = server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
      port_ = 0;
      return core::Error::New("127.0.0.1에서 빈 포트를 열 수 없습니다");
    }
  } else {
    if (!server.bind_to_port("127.0.0.1", port)) {
      return core::Error::New(fmt::format("127.0.0.1:{} 포트를 열 수 없습니다 (이미 사용 중일 수 있습니다)", port));
    }
    port_ = port;
  }
  return {};
}

std::string ServeServer::Url() const {
  return fmt::format("http://127.0.0.1:{}/#token={}", port_, token_);
}

void ServeServer::Run() {
  run_started_ = true;
  if (port_ != 0 && !stop_requested_) impl_->server.listen_after_bind();
  run_returned_ = true;
}

void ServeServer::Stop() {
  stop_requested_ = true;
  if (!run_started_) return;
  // httplib ignores stop() until its loop runs: wait for the loop (or for Run to give up).
  while (!impl_->server.is_running() && !run_returned_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  impl_->server.stop();
}

}  // namespace tavelund::app::serve
