// A bounded HTTP/1.1 server on 127.0.0.1, shared by serve mode, the preview and the sign-in
// callback. What a request means is the Handler's (http_message.h); what a client may cost is the
// server's, fixed by Limits:
//
// - One I/O thread reads and writes every connection without ever waiting on one, so slow,
//   silent or idle clients hold no thread. Only a Deferred answer runs on a worker thread.
// - A request head is bounded while it arrives (bytes) and must arrive within a deadline; the
//   handler admits it (or refuses it) before any body is read, and names the body's limit.
// - Bodies and responses have deadlines of their own; a file body streams from its descriptor
//   with sendfile, so a large file costs no memory.
// - When every connection slot is taken, a new connection makes room by closing an idle or
//   unproven one (connection_shedding.h); one waiting for its answer is never closed.
// - Refusals are logged under a budget (refusal_log.h), so a flood cannot fill the log.
//
// Example:
//   MyHandler handler;                       // outlives the server
//   net::LoopbackServer server(handler, {.log_name = "preview"});
//   TRY(server.Bind(0));
//   std::thread([&] { server.Run(); }).detach();
//   ... "http://127.0.0.1:" + std::to_string(server.port()) + "/"
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

#include "core/error.h"
#include "net/http_message.h"

namespace tavelund::net {

struct Limits {
  // A browser sends about 1 KiB of headers; 16 KiB leaves room for long cookies of other
  // loopback tools without letting a flood grow.
  std::size_t max_header_bytes = 16 * 1024;
  // The whole time a client has for one request head, counted from when the connection starts
  // waiting for it (so it is also how long an idle keep-alive connection is kept).
  std::chrono::seconds head_deadline{10};
  // The whole time for a body and for a response.
  std::chrono::seconds body_deadline{60};
  std::chrono::seconds write_deadline{60};
  // Open connections kept; a browser uses six per host.
  std::size_t max_connections = 128;
  // Threads that run Deferred answers (0: the handler never defers).
  int worker_threads = 0;
  // The prefix of the server's log lines ("serve: ...").
  std::string_view log_name = "http";
};

class LoopbackServer {
 public:
  // `handler` must outlive the server.
  LoopbackServer(const Handler& handler, Limits limits);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Binds 127.0.0.1:`port` (0: a free port the system picks). Call once, before Run. The error
  // names the port in Korean.
  core::Error Bind(int port);
  // The bound port (0 before Bind).
  int port() const { return port_; }

  // Serves on the calling thread until Stop is called (from any thread, also before Run).
  // Returns at once when not bound or already stopped.
  void Run();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::atomic<bool> stop_requested_{false};
};

}  // namespace tavelund::net
