// Serve mode's loopback HTTP server: the packed interface and the bridge for any browser.
//
// The shared loopback server (net/loopback_server.h: one I/O thread, head size, deadlines,
// connection shedding, a budget for refusal log lines) with serve mode's handler
// (serve_handler.h: the request guard, the head limits, the packed assets and the bridge).
#pragma once

#include <string>

#include "app/app.h"
#include "app/serve/serve_handler.h"
#include "core/error.h"
#include "net/loopback_server.h"

namespace tavelund::app::serve {

class ServeServer {
 public:
  // `token` is the launch token the bridge demands.
  ServeServer(const App& app, std::string token);
  ~ServeServer();
  ServeServer(const ServeServer&) = delete;
  ServeServer& operator=(const ServeServer&) = delete;

  // Binds 127.0.0.1:`port` (0: a free port). Call once, before Run.
  core::Error Bind(int port);
  // The bound port (0 before Bind).
  int port() const { return server_.port(); }
  // The address the user opens: http://127.0.0.1:PORT/#token=TOKEN. The token rides in the
  // fragment, which the browser never sends to the server and never puts in a Referer.
  std::string Url() const;

  // Serves on the calling thread until Stop is called (from any thread, also before Run).
  // Returns at once when not bound or already stopped.
  void Run() { server_.Run(); }
  void Stop() { server_.Stop(); }

  // Threads that run bound calls: a call may wait on a build or the network, so a slow one
  // does not hold up the quick ones behind it.
  static constexpr int kCallThreads = 16;

 private:
  ServeHandler handler_;
  net::LoopbackServer server_;
};

}  // namespace tavelund::app::serve
