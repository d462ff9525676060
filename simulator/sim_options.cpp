/*
 * Turns the simulator's argument list into a SimOptions and supplies the text that --help prints.
 * ParseSimOptions walks the arguments once from left to right, hands port numbers to ParsePort and
 * the release version to IsSemVer, and stops at the first bad one with an error that names the
 * flag. Paths still empty after the loop get defaults in the temporary folder, except the two key
 * paths, which stay empty. SimHelpText is plain text with no link to the parser, so a new or
 * renamed option has to be changed in both.
 */
#include "simulator/sim_options.h"

#include <unistd.h>

#include <charconv>

#include "core/error.h"
#include "simulator/control_api.h"

namespace tavelund::sim {

namespace {

// Accepts decimal digits and nothing around them: from_chars skips no spaces and takes no plus
// sign. "8080x" parses as 8080 but leaves ptr before the end, "70000" fails the range check, and
// "99999999999" or an empty text sets ec. Zero is valid and asks for a free port.
core::Result<int> ParsePort(std::string_view flag, std::string_view text) {
  int port = -1;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc{} || ptr != text.data() + text.size() || port < 0 || port > 65535) {
    return core::Errorf("{}: expected a port number 0..65535, got \"{}\"", flag, text);
  }
  return port;
}

// Checks for exactly three numeric parts without leading zeros. "0.1.97" is cut at positions 1, 3
// and 6 and gives 3 parts; "1.02.3" fails on "02", and "1.2" ends with 2 parts.
bool IsSemVer(std::string_view text) {
  int parts = 0;
  std::size_t i = 0;
  // The bound is <= so that a trailing dot is noticed: for "1.2." the last round starts at i = 4,
  // the size, finds an empty part and returns false. With < the empty end would go unchecked. An
  // empty text fails the same way in its first round.
  while (i <= text.size()) {
    const std::size_t dot = std::min(text.find('.', i), text.size());
    const std::string_view part = text.substr(i, dot - i);
    // Nine digits at most keep a part below 1,000,000,000, which fits a 32-bit int.
    if (part.empty() || part.size() > 9 || (part.size() > 1 && part[0] == '0') ||
        part.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    ++parts;
    i = dot + 1;
  }
  return parts == 3;
}

}  // namespace

core::Result<SimOptions> ParseSimOptions(const std::vector<std::string>& args) {
  SimOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // Help takes no value, so it is handled before the check for one. Parsing goes on afterwards,
    // and a later bad argument still turns the result into an error.
    if (flag == "--help" || flag == "-h") {
      options.help = true;
      continue;
    }
    // Runs before the name is looked at, so an unknown flag at the very end is reported as lacking
    // a value.
    if (i + 1 >= args.size()) return core::Errorf("{}: a value is missing (see --help)", flag);
    // The next argument is consumed whatever it looks like: "--port --help" hands "--help" to
    // ParsePort, which rejects it. When a flag is repeated, the last value wins.
    const std::string& value = args[++i];
    if (flag == "--port") {
      options.port = TRY(ParsePort(flag, value));
    } else if (flag == "--control-port") {
      options.control_port = TRY(ParsePort(flag, value));
    } else if (flag == "--ca-out") {
      options.ca_out = value;
    } else if (flag == "--info-out") {
      options.info_out = value;
    } else if (flag == "--release-key") {
      options.release_key = value;
    } else if (flag == "--attestation-key") {
      options.attestation_key = value;
    } else if (flag == "--release-version") {
      if (!IsSemVer(value)) return core::Errorf("{}: expected MAJOR.MINOR.PATCH, got \"{}\"", flag, value);
      options.release_version = value;
    } else {
      return core::Errorf("unknown option \"{}\" (see --help)", flag);
    }
  }
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  const std::string stem = "tavelund-platform-sim-" + std::to_string(::getpid());
  // An empty value on the command line counts as not given and gets the default too. The process
  // id in the stem keeps simulators that run side by side from sharing files.
  if (options.ca_out.empty()) options.ca_out = temp / (stem + "-ca.pem");
  if (options.info_out.empty()) options.info_out = temp / (stem + ".json");
  return options;
}

// The defaults quoted here, such as version 0.1.97, are copies of the initial values in SimOptions
// and must change with them. The raw string ends at the first closing parenthesis followed by a
// double quote, so the text can't contain that pair.
std::string SimHelpText() {
  return std::string(R"(tavelund-platform-sim: the platform web services on this machine, for tests and offline use

Answers, over HTTPS on 127.0.0.1 (one port; the Host header picks the service):
  platform.tavelund.test   hosting platform: /api/auth/oauth/PROVIDER (sign-in page), /api/auth/oauth/token,
                           /api/devices/tokens, /api/launcher/apps, /api/launcher/apps/ID/deploy,
                           /api/launcher/apps/ID/attestation
  auth.velmora.test        sign-in service: /api/auth/native/authorize (sign-in page), /api/auth/native/session;
                           marketplace relay: /api/classroom/relay/market-artifacts, market-submissions
                           (POST, and GET ?scope=mine&id=), deployment-nonce
  releases.velmora.test    release server: /api/releases/buildtest/manifest?app=editor-test,
                           /velmora-editor-releases/editor-test/manifest.json, /downloads/FILE,
                           /api/update/editor-test/files/FILE
  classroom.oskaro.test    webhook receiver: any method on /hooks/NAME is kept (GET /control/webhooks)
                           and answered {"received":true} with 200, or as POST /control/webhook chose
  localhost, 127.0.0.1     every path above
A certificate authority is created in memory at start; its certificate is written to --ca-out and
the server certificate it signs names the hosts above, localhost and 127.0.0.1. Clients trust that
CA file and connect the host names to 127.0.0.1:PORT. Everything is kept in memory; nothing
survives the process.

Options:
  --port N              HTTPS port (default 0: a free port)
  --control-port N      control API port, plain HTTP (default 0: a free port)
  --ca-out PATH         where the CA certificate (PEM) is written (default: TMPDIR/tavelund-platform-sim-PID-ca.pem)
  --info-out PATH       where the info file is written (default: TMPDIR/tavelund-platform-sim-PID.json):
                        {"port","controlPort","controlUrl","caPath","hosts","origins",
                         "releasePublicKey","releaseKeyId","attestationPublicKey","pid"}
  --release-key PATH    Ed25519 key that signs release manifests: a file (mode 0600) holding the
                        Base64 of a 32-byte seed; default: a key generated at start
  --attestation-key PATH  the same for deployment attestations
  --release-version V   version of the offered release (default 0.1.97)
  --help                this text
When ready it prints one line beginning "ready" and serves until SIGINT or SIGTERM.

Sign-in pages redirect to the loopback callback (only http://127.0.0.1:PORT/callback or
http://localhost:PORT/callback) with a code, or with error=access_denied, or error=server_error,
or show a page with 승인/거부 links: choose with the query parameter sim_outcome=approve|deny|error|page
or with POST /control/sign-in. sim_account=ID picks the account (42 and 43 exist; 42 by default).
At start (and after POST /control/reset): teacher 42 김하늘 with apps 101 "우리 반 퀴즈" and 102;
teacher 43 이바다 with app 201; one release, channel buildtest, platform linux/amd64, key id p1-2026.
Deployment attestations are EdDSA tokens (header.claims.signature, Base64url) signed with the
attestation key; the relay accepts a deployment link only with a nonce it issued to the same
teacher (once), for the app's live revision, when the entry's artifact is the deployed archive.

To run the editor against it (a build with the development flavour, tavelund-editor-dev):
  build/tavelund-platform-sim --info-out /tmp/sim.json --ca-out /tmp/sim-ca.pem &
  TAVELUND_PLATFORM_SIM=/tmp/sim.json build/tavelund-editor-dev --serve

)") + std::string(ControlApiSummary());
}

}  // namespace tavelund::sim
