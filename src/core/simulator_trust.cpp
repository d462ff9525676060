/*
 * Turns the simulator's JSON info into HTTP client options. The JSON is read into SimulatorInfo,
 * then port, CA path and hosts are checked in that order, and the CA file is read last, so a bad
 * host list is refused before that file is opened. The first failure returns an error and no
 * options.
 */
#include "core/simulator_trust.h"

#include "core/files.h"
#include "core/json.h"

namespace tavelund::core {

namespace {

struct SimulatorInfo {
  std::int64_t port = 0;
  std::string caPath;
  std::vector<std::string> hosts;
};

constexpr auto JsonFields(std::type_identity<SimulatorInfo>) {
  return std::tuple{json::Field("port", &SimulatorInfo::port),
                    json::Field("caPath", &SimulatorInfo::caPath),
                    json::Field("hosts", &SimulatorInfo::hosts)};
}

// The allowed characters leave out ":", which separates the fields of a connect-to entry, so a
// listed name cannot bring fields of its own. Upper-case letters are refused too; 253 is the
// longest a DNS name can be.
bool IsSimulatorHost(std::string_view host) {
  if (!host.ends_with(".test") || host.size() > 253) return false;
  for (const char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

Result<HttpClientOptions> SimulatorClientOptions(std::string_view info_json) {
  SimulatorInfo info;
  if (Error err = json::Read(info_json, info)) {
    return Errorf("platform simulator info: {}", err);
  }
  if (info.port <= 0 || info.port > 65535) {
    return Error::New("platform simulator info: no valid \"port\"");
  }
  if (info.caPath.empty()) return Error::New("platform simulator info: no \"caPath\"");
  HttpClientOptions options;
  for (const std::string& host : info.hosts) {
    if (!IsSimulatorHost(host)) {
      return Errorf("platform simulator info: host \"{}\" is not a .test name", host);
    }
    options.connect_to.push_back(host + "::127.0.0.1:" + std::to_string(info.port));
  }
  if (options.connect_to.empty()) return Error::New("platform simulator info: no \"hosts\"");
  Result<std::string> pem = ReadWholeFile(info.caPath);
  if (!pem) return Errorf("platform simulator CA: {}", pem.error());
  // Looks for the marker only; the certificate itself is not parsed here.
  if (pem->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    return Errorf("platform simulator CA: {} holds no PEM certificate", info.caPath);
  }
  options.extra_ca_pem = std::move(*pem);
  return options;
}

Result<HttpClientOptions> SimulatorClientOptionsFromFile(const std::filesystem::path& info_path) {
  Result<std::string> text = ReadWholeFile(info_path);
  if (!text) return Errorf("platform simulator info: {}", text.error());
  return SimulatorClientOptions(*text);
}

}  // namespace tavelund::core
