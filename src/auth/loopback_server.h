// The one-shot HTTP server on 127.0.0.1 that receives the browser's redirect after a sign-in
// (and after device linking), on the shared bounded loopback server (net/loopback_server.h).
// Only GET /callback is judged; any other path is answered 404 and the wait goes on.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "auth/callback.h"
#include "core/context.h"
#include "core/error.h"
#include "core/result.h"

namespace tavelund::net {
class LoopbackServer;
}

namespace tavelund::auth {

class LoopbackServer {
 public:
  // Binds 127.0.0.1:`port` (0: the system picks a free port); nothing is served yet, but the
  // browser's connection waits in the listen queue until WaitForCallback begins.
  // Failure: "ErrLoopbackBind: <reason>".
  static core::Result<std::unique_ptr<LoopbackServer>> Start(int port);

  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return port_; }

  // Serves until the first /callback outcome or the end of `ctx`, then closes the server. Gives
  // the callback's values; "oauth provider error: ..." or ErrCallbackVerification for a refused
  // redirect; or the context's error. Once closed (or after one wait) it fails at once.
  core::Result<CallbackResult> WaitForCallback(const core::Context& ctx,
                                               std::string_view expected_state,
                                               std::string_view expected_nonce);

  // Stops serving and releases the port. Idempotent; never fails.
  core::Error Close();

 private:
  class CallbackHandler;
  LoopbackServer(std::unique_ptr<CallbackHandler> handler,
                 std::unique_ptr<net::LoopbackServer> server);

  std::unique_ptr<CallbackHandler> handler_;  // outlives server_
  std::unique_ptr<net::LoopbackServer> server_;
  int port_ = 0;
  std::mutex mu_;  // guards closed_, serving_ and the shutdown
  bool closed_ = false;
  std::thread serving_;
};

}  // namespace tavelund::auth
