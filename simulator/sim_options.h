// The simulator's command line.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace tavelund::sim {

struct SimOptions {
  int port = 0;          // HTTPS services; 0 picks a free port
  int control_port = 0;  // plain-HTTP control API; 0 picks a free port
  std::filesystem::path ca_out;
  std::filesystem::path info_out;
  std::filesystem::path release_key;      // Base64 seed file; empty: generated
  std::filesystem::path attestation_key;  // Base64 seed file; empty: generated
  std::string release_version = "0.1.97";
  bool help = false;
};

// Parses the arguments after the program name. Paths default to files in the system temporary
// folder named for this process.
core::Result<SimOptions> ParseSimOptions(const std::vector<std::string>& args);

std::string SimHelpText();

}  // namespace tavelund::sim
