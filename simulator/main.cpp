// tavelund-platform-sim: see sim_options.cpp (--help) for what it answers and how to drive it.
#include <unistd.h>

#include <iostream>

#include "core/files.h"
#include "core/json_writer.h"
#include "simulator/cert_authority.h"
#include "simulator/control_api.h"
#include "simulator/services.h"
#include "simulator/sim_options.h"
#include "simulator/sim_server.h"

namespace {

using namespace tavelund;
using namespace tavelund::sim;

// An empty path gives a freshly generated key, so the public key changes from run to run; a seed
// file is what keeps it the same between runs.
core::Result<SigningKey> KeyFrom(const std::filesystem::path& seed_file) {
  if (seed_file.empty()) return SigningKey::Generate();
  return SigningKey::Load(seed_file);
}

// Builds the info file for the program that drives the simulator. The ports come from the server,
// not from the options, so both Bind calls must have succeeded first.
std::string InfoJson(const SimServer& server, const std::filesystem::path& ca_path,
                     const SimIdentity& identity) {
  json::Writer w(json::Style::kIndented);
  w.BeginObject();
  w.Key("port");
  w.Int(server.services_port());
  w.Key("controlPort");
  w.Int(server.control_port());
  w.Key("controlUrl");
  w.String("http://127.0.0.1:" + std::to_string(server.control_port()) + "/control");
  w.Key("caPath");
  w.String(ca_path.string());
  w.Key("hosts");
  w.BeginArray();
  for (std::string_view host : {kPlatformHost, kAuthHost, kReleaseHost, kClassroomHost}) {
    w.String(host);
  }
  w.EndArray();
  w.Key("origins");
  w.BeginObject();
  w.Key("platform");
  w.String("https://" + std::string(kPlatformHost));
  w.Key("auth");
  w.String("https://" + std::string(kAuthHost));
  w.Key("releases");
  w.String("https://" + std::string(kReleaseHost));
  w.Key("classroom");
  w.String("https://" + std::string(kClassroomHost));
  w.EndObject();
  w.Key("releasePublicKey");
  w.String(identity.release_key.PublicKeyBase64());
  w.Key("releaseKeyId");
  w.String(identity.release_key_id);
  w.Key("attestationPublicKey");
  w.String(identity.attestation_key.PublicKeyBase64());
  w.Key("pid");
  w.Int(::getpid());
  w.EndObject();
  return w.Take() + "\n";
}

// Returns the exit status as well as printing, so a caller can write return Fail(...).
int Fail(const core::Error& err) {
  std::cerr << "tavelund-platform-sim: " << err.message() << "\n";
  return 1;
}

int Run(const SimOptions& options) {
  core::Result<SigningKey> release_key = KeyFrom(options.release_key);
  if (!release_key) return Fail(release_key.error());
  core::Result<SigningKey> attestation_key = KeyFrom(options.attestation_key);
  if (!attestation_key) return Fail(attestation_key.error());
  const SimIdentity identity{.release_key = *release_key, .attestation_key = *attestation_key};

  core::Result<IssuedCertificates> certificates =
      IssueCertificates({std::string(kPlatformHost), std::string(kAuthHost),
                         std::string(kReleaseHost), std::string(kClassroomHost), "localhost"});
  if (!certificates) return Fail(certificates.error());

  // Declared before the server, and so destroyed after it: both request callbacks hold state and
  // identity by reference.
  SimState state;
  SeedState(state, identity, options.release_version);

  SimServer server;
  if (core::Error err = server.BindServices(
          options.port, *certificates,
          [&](const SimRequest& request) {
            return HandleServiceRequest({.state = state, .identity = identity}, request);
          })) {
    return Fail(err);
  }
  if (core::Error err = server.BindControl(options.control_port, [&](const SimRequest& request) {
        return HandleControlRequest(
            {.state = state, .identity = identity, .release_version = options.release_version},
            request);
      })) {
    return Fail(err);
  }

  // Made absolute because the path is also published as caPath, and the reader may have another
  // working directory.
  const std::filesystem::path ca_path = std::filesystem::absolute(options.ca_out);
  if (core::Error err = core::WriteFileAtomic(ca_path, certificates->ca_certificate_pem)) {
    return Fail(err);
  }
  // Written after the CA file, so whoever finds a new info file can already open the caPath it
  // names.
  if (core::Error err =
          core::WriteFileAtomic(options.info_out, InfoJson(server, ca_path, identity))) {
    return Fail(err);
  }
  // Printed once both ports are bound and both files are written. std::endl flushes, so a parent
  // process reading a pipe sees the line before Run takes over the thread.
  std::cout << "ready https://127.0.0.1:" << server.services_port() << " control http://127.0.0.1:"
            << server.control_port() << "/control info " << options.info_out.string()
            << std::endl;
  server.Run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  core::Result<SimOptions> options =
      ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
  // Fail gives 1, so bad arguments exit with 2 and a failed start exits with 1.
  if (!options) return Fail(options.error()) + 1;
  if (options->help) {
    std::cout << SimHelpText();
    return 0;
  }
  return Run(*options);
}
