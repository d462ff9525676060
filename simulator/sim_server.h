// The simulator's two listeners on 127.0.0.1: HTTPS for the services (one port; the Host header
// picks the service) and plain HTTP for the control API. One I/O thread serves both; every
// request has a deadline and a body limit, so an idle or slow client holds no thread.
#pragma once

#include <functional>
#include <memory>

#include "core/error.h"
#include "simulator/cert_authority.h"
#include "simulator/sim_http.h"

namespace tavelund::sim {

using RequestHandler = std::function<SimResponse(const SimRequest&)>;

class SimServer {
 public:
  SimServer();
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Binds 127.0.0.1:`port` (0: a free one) for HTTPS with the issued server certificate.
  core::Error BindServices(int port, const IssuedCertificates& certificates, RequestHandler handler);
  // Binds 127.0.0.1:`port` (0: a free one) for the plain-HTTP control API.
  core::Error BindControl(int port, RequestHandler handler);
  int services_port() const;
  int control_port() const;

  // Serves on the calling thread until Stop (from any thread) or SIGINT/SIGTERM.
  void Run();
  void Stop();

  // Largest request body the services accept (a 50 MiB artifact and some room).
  static constexpr std::size_t kServiceBodyLimit = 64u << 20;
  static constexpr std::size_t kControlBodyLimit = 8u << 20;  // room for a fault body over 1 MiB

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavelund::sim
