// How a client reaches the platform simulator: its info file (written by tavelund-platform-sim
// --info-out) gives the port and the CA file; every simulator host name, on any port, is then
// connected to 127.0.0.1 at that port and the CA is trusted beside the system's.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/http_client.h"
#include "core/result.h"

namespace tavelund::core {

// From the info file's text: one CURLOPT_CONNECT_TO entry "HOST::127.0.0.1:PORT" per listed host
// (only names under .test, so a crafted file cannot redirect a real origin), and the PEM text of
// the file at "caPath". Errors name what is missing or wrong.
Result<HttpClientOptions> SimulatorClientOptions(std::string_view info_json);

// The same, reading the info file at `info_path`.
Result<HttpClientOptions> SimulatorClientOptionsFromFile(const std::filesystem::path& info_path);

}  // namespace tavelund::core
