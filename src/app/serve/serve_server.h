// Serve mode's loopback HTTP server: the packed interface and the bridge for any browser.
//
// It listens on 127.0.0.1 only. Every request passes GuardRequest (request_guard.h) in the
// pre-routing step; a refused request gets 403 and runs nothing. GET serves the packed assets
// with their content types and the Content-Security-Policy; POST /__bridge/<Method> runs a bound
// call (bridge_handler.h) on one of the pool's threads, several at once.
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

  // Serves until Stop is called (from any thread, also before Run). Returns at once when not
  // bound or already stopped.
  void Run();
  void Stop();

  // Worker threads of the pool. A browser keeps up to six connections per host alive and each
  // open connection holds a worker, so the pool is larger than that.
  static constexpr int kThreads = 16;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string token_;
  int port_ = 0;
  std::atomic<bool> run_started_{false};
  std::atomic<bool> run_returned_{false};
  std::atomic<bool> stop_requested_{false};
};

}  // namespace tavelund::app::serve
