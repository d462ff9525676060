// A tavelund-platform-sim process for C++ tests: started on free ports with its files in a
// temporary folder, ready once constructed, stopped when destroyed. The control API is reached
// with Control(); the info file can be handed to a development-flavour editor through
// TAVELUND_PLATFORM_SIM.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "core/http_client.h"
#include "core/result.h"

namespace tavelund::sim::testing {

class RunningSimulator {
 public:
  // Starts `binary` (default: the path compiled in as TAVELUND_PLATFORM_SIM_BINARY).
  static core::Result<std::unique_ptr<RunningSimulator>> Start(std::filesystem::path binary = {});
  ~RunningSimulator();

  int port() const { return port_; }
  int control_port() const { return control_port_; }
  const std::filesystem::path& info_path() const { return info_path_; }
  const std::filesystem::path& ca_path() const { return ca_path_; }
  // Options that route the simulator's host names to it and trust its CA (for clients of any
  // flavour that should reach it).
  core::HttpClientOptions ClientOptions() const;
  // One control request (plain HTTP): method, path under /control, JSON body.
  core::Result<core::HttpResponse> Control(std::string_view method, std::string_view path,
                                           std::string body = {}) const;

 private:
  RunningSimulator() = default;
  pid_t pid_ = -1;
  int port_ = 0;
  int control_port_ = 0;
  std::filesystem::path dir_;
  std::filesystem::path info_path_;
  std::filesystem::path ca_path_;
};

}  // namespace tavelund::sim::testing
