/*
 * Joins serve mode's handler to the shared loopback server and sets its limits. The handler is
 * declared before the server, so it is built first and destroyed last.
 */
#include "app/serve/serve_server.h"

#include <fmt/format.h>

#include "app/serve/request_limits.h"

namespace tavelund::app::serve {

namespace {

net::Limits ServeLimits() {
  return {
      .max_header_bytes = kMaxHeaderBytes,
      .head_deadline = std::chrono::seconds(10),
      // 64 MiB takes well under a second on loopback.
      .body_deadline = std::chrono::seconds(60),
      .write_deadline = std::chrono::seconds(60),
      .max_connections = 128,
      .worker_threads = ServeServer::kCallThreads,
      .log_name = "serve",
  };
}

}  // namespace

ServeServer::ServeServer(const App& app, std::string token)
    : handler_(app, std::move(token)), server_(handler_, ServeLimits()) {}

ServeServer::~ServeServer() = default;

core::Error ServeServer::Bind(int port) {
  TRY(server_.Bind(port));
  // With port 0 the system picks the number, so the handler gets the bound port, not the requested
  // one, before Run starts.
  handler_.set_port(server_.port());
  return {};
}

std::string ServeServer::Url() const {
  return fmt::format("http://127.0.0.1:{}/#token={}", server_.port(), handler_.token());
}

}  // namespace tavelund::app::serve
