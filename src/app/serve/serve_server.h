// Serve mode's loopback HTTP server: the packed interface and the bridge for any browser.
//
// It listens on 127.0.0.1 only. One I/O thread reads and writes every connection without ever
// waiting on one, so slow, silent or idle clients hold no thread (serve_connection.h says what
// each connection may cost: head size and field count, per-request deadlines, body limit). A
// request passes GuardRequest (request_guard.h) as soon as its head is read; a refused request
// gets 403 and runs nothing. GET serves the packed assets with their content types and the
// Content-Security-Policy; POST /__bridge/call runs a bound call (bridge_handler.h) on one of
// the call pool's threads, several at once. When every connection slot is taken, a new
// connection makes room by closing an idle or unproven one (connection_shedding.h).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "app/app.h"
#include "core/error.h"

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
  int port() const { return port_; }
  // The address the user opens: http://127.0.0.1:PORT/#token=TOKEN. The token rides in the
  // fragment, which the browser never sends to the server and never puts in a Referer.
  std::string Url() const;

  // Serves on the calling thread until Stop is called (from any thread, also before Run).
  // Returns at once when not bound or already stopped.
  void Run();
  void Stop();

  // Threads that run bound calls: a call may wait on a build or the network, so a slow one
  // does not hold up the quick ones behind it.
  static constexpr int kCallThreads = 16;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::atomic<bool> stop_requested_{false};
};

}  // namespace tavelund::app::serve
