// What serve mode answers, as a handler of the shared loopback server (net/loopback_server.h):
// every request passes GuardRequest (request_guard.h) and the head limits (request_limits.h)
// before any body is read; a refused request gets 403 (or the limit's status) and runs nothing.
// GET serves the packed assets with their content types and the Content-Security-Policy; POST
// /__bridge/call runs a bound call (bridge_handler.h) on a worker thread, several at once.
#pragma once

#include <string>

#include "app/app.h"
#include "net/http_message.h"

namespace tavelund::app::serve {

class ServeHandler : public net::Handler {
 public:
  // `app` must outlive the handler. `port` is the server's (its Host is checked against it).
  ServeHandler(const App& app, std::string token) : app_(app), token_(std::move(token)) {}

  void set_port(int port) { port_ = port; }
  const std::string& token() const { return token_; }

  net::Admission Admit(const net::Request& head) const override;
  net::Reply Answer(net::Request&& request) const override;
  net::Response Refusal(int status, const net::Request& head) const override;
  std::string_view Kind(const net::Request& head) const override;

 private:
  const App& app_;
  std::string token_;
  int port_ = 0;
};

}  // namespace tavelund::app::serve
