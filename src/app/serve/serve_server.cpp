#include "app/serve/serve_server.h"

#include <fmt/format.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <span>
#include <thread>

#include "app/assets/content_security_policy.h"
#include "app/assets/packed_assets.h"
#include "app/serve/bridge_handler.h"
#include "app/serve/request_guard.h"
#include "core/log.h"

namespace tavelund::app::serve {

namespace {

constexpr std::size_t kMaxBodyBytes = 64u << 20;  // file contents travel in payloads
// An idle keep-alive connection holds a pool worker until it times out, so idle connections are
// let go soon; the request count per connection is not limited (httplib's default of 5 made
// every fifth call pay for a new connection).
constexpr time_t kKeepAliveSeconds = 10;
constexpr std::size_t kKeepAliveRequests = 1'000'000;

std::vector<std::string_view> HeaderValues(const httplib::Request& req, const char* name) {
  std::vector<std::string_view> values;
  const auto [begin, end] = req.headers.equal_range(name);
  for (auto it = begin; it != end; ++it) values.emplace_back(it->second);
  return values;
}

// Headers of every response: nothing is sniffed or framed, and no other site sees a Referer.
// "same-origin" rather than "no-referrer": under no-referrer, browsers that follow the Fetch
// standard send "Origin: null" on the page's own POSTs, which the bridge must refuse.
void SetCommonHeaders(httplib::Response& res) {
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "same-origin");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Cross-Origin-Opener-Policy", "same-origin");
  res.set_header("Cross-Origin-Resource-Policy", "same-origin");
  res.set_header("Content-Security-Policy", std::string(kContentSecurityPolicy));
}

// Sends `bytes` as they are. httplib compresses a body set with set_content whenever the client
// accepts it, and its Brotli runs at the highest quality: about 140 ms for a 22 KB script here,
// for nothing on loopback. A body from a sized content provider is never compressed.
void SendBytes(httplib::Response& res, std::span<const unsigned char> bytes,
               std::string_view content_type) {
  res.set_content_provider(
      bytes.size(), std::string(content_type),
      [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(reinterpret_cast<const char*>(bytes.data()) + offset, length);
      });
}

void SendText(httplib::Response& res, std::string text, std::string_view content_type) {
  auto owned = std::make_shared<const std::string>(std::move(text));
  res.set_content_provider(
      owned->size(), std::string(content_type),
      [owned](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(owned->data() + offset, length);
      });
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
  // httplib's default also sets SO_REUSEPORT, which lets a second process (of the same user)
  // bind the same port and take a share of the connections; a taken port must fail instead.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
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
    SendText(res, "forbidden\n", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });

  server.Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
    const PackedAsset* asset = FindPackedAsset(req.path);
    if (asset == nullptr) {
      res.status = 404;
      res.set_header("Cache-Control", "no-store");
      SendText(res, "not found\n", "text/plain; charset=utf-8");
      return;
    }
    // Vite names everything under /assets/ by its content hash; the rest may change.
    const bool hashed = std::string_view(asset->path).starts_with("/assets/");
    res.set_header("Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache");
    SendBytes(res, asset->bytes, asset->mime_type);
  });

  server.Post(R"(/__bridge/([A-Za-z]+))",
              [&app](const httplib::Request& req, httplib::Response& res) {
                const BridgeResponse reply = HandleBridgeCall(app, req.matches[1].str(), req.body);
                res.status = reply.status;
                res.set_header("Cache-Control", "no-store");
                SendText(res, reply.body, "application/json; charset=utf-8");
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
      return core::Error::New(
          fmt::format("127.0.0.1:{} 포트를 열 수 없습니다 (이미 사용 중일 수 있습니다)", port));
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
