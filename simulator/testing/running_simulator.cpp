/*
 * Starts the simulator binary as a child process for tests and offers HTTP helpers to talk to it.
 * Start creates a private temporary folder, spawns the child with its output paths there, waits
 * for the ready line on a pipe and then reads the two ports from the info file. The client helpers
 * depend on those ports and that file, so they work only on an object that Start returned. The
 * destructor stops the child and removes the folder.
 */
#include "simulator/testing/running_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/context.h"
#include "core/json.h"
#include "core/files.h"
#include "core/simulator_trust.h"

extern char** environ;

namespace tavelund::sim::testing {

namespace {

struct Ports {
  std::int64_t port = 0;
  std::int64_t controlPort = 0;
};

// The type_identity argument carries only the type, so the field list can be selected without a
// Ports object.
constexpr auto JsonFields(std::type_identity<Ports>) {
  return std::tuple{json::Field("port", &Ports::port),
                    json::Field("controlPort", &Ports::controlPort)};
}

// Reads the child's standard output until its "ready" line, for at most 30 seconds.
core::Error AwaitReady(int fd) {
  std::string seen;
  // One fixed deadline for the whole wait: each round polls for what is left, so output that
  // trickles in can't extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (seen.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return core::Error::New("simulator: no ready line within 30 s");
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    // A timeout or an interrupting signal leads back to the top, where the remaining time decides
    // whether to go on.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // Zero bytes means end of file: the child has gone or closed its output. This shows up only
    // because Start closes the parent's copy of the write end before calling here.
    if (n <= 0) return core::Errorf("simulator exited before it was ready: {}", seen);
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  // The very first output must be the ready line; anything printed before it counts as a failure.
  if (!seen.starts_with("ready")) return core::Errorf("simulator: unexpected output: {}", seen);
  return {};
}

}  // namespace

// Creates the object before acquiring anything, so each early return runs the destructor, which
// cleans up whatever exists by then. An explicit path takes precedence over the one compiled in.
core::Result<std::unique_ptr<RunningSimulator>> RunningSimulator::Start(
    std::filesystem::path binary) {
#ifdef TAVELUND_PLATFORM_SIM_BINARY
  if (binary.empty()) binary = TAVELUND_PLATFORM_SIM_BINARY;
#endif
  if (binary.empty()) return core::Error::New("simulator: no binary given");
  std::unique_ptr<RunningSimulator> sim(new RunningSimulator());
  // A writable array, because mkdtemp replaces the XXXXXX in place with the name it chose.
  char dir_template[] = "/tmp/tavelund-sim-XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return core::PathError("mkdtemp", dir_template, errno);
  sim->dir_ = dir_template;
  sim->info_path_ = sim->dir_ / "info.json";
  sim->ca_path_ = sim->dir_ / "ca.pem";

  int out[2];
  // O_CLOEXEC keeps both original descriptors out of the child. The copy that dup2 places on
  // standard output doesn't have the flag and stays open there.
  if (::pipe2(out, O_CLOEXEC) != 0) return core::Error::New("simulator: pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const std::string binary_text = binary.string();
  const std::string info = sim->info_path_.string();
  const std::string ca = sim->ca_path_.string();
  const char* argv[] = {binary_text.c_str(), "--info-out", info.c_str(), "--ca-out", ca.c_str(),
                        nullptr};
  const int spawned = ::posix_spawn(&sim->pid_, binary_text.c_str(), &actions, nullptr,
                                    const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // posix_spawn returns the error number itself, which is why strerror gets this value and not
  // errno.
  if (spawned != 0) {
    ::close(out[0]);
    // The pid is unspecified after a failed spawn; -1 keeps the destructor from signalling some
    // other process.
    sim->pid_ = -1;
    return core::Errorf("simulator: cannot start {}: {}", binary_text, std::strerror(spawned));
  }
  core::Error ready = AwaitReady(out[0]);
  ::close(out[0]);  // the simulator writes nothing more of interest; a closed pipe is harmless
  if (ready) return ready;
  Ports ports;
  core::Result<std::string> text = core::ReadWholeFile(sim->info_path_);
  if (!text) return text.error();
  if (core::Error err = json::Read(*text, ports)) return err;
  sim->port_ = static_cast<int>(ports.port);
  sim->control_port_ = static_cast<int>(ports.controlPort);
  return sim;
}

RunningSimulator::~RunningSimulator() {
  // The guard matters because kill treats 0 and -1 as groups of processes. Waiting reaps the child
  // and makes sure it has ended before its folder is deleted.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::error_code ignored;
  // The error_code overload reports failure without throwing, as a destructor requires.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

// Reads the info file on each call. If that fails, the caller gets default options and no error.
core::HttpClientOptions RunningSimulator::ClientOptions() const {
  core::Result<core::HttpClientOptions> options = core::SimulatorClientOptionsFromFile(info_path_);
  return options ? *options : core::HttpClientOptions{};
}

core::Result<core::HttpResponse> RunningSimulator::VisitLikeABrowser(std::string_view url) const {
  return core::NewCurlHttpClient(ClientOptions())
      ->Do(core::Context::Background(),
           {.url = std::string(url),
            .timeout = std::chrono::seconds(30),
            // A browser goes wherever the pages send it, the loopback callback included.
            .vet_redirect = [](std::string_view) { return core::Error(); }});
}

// The path is appended to "/control" and needs its own leading slash: "/sign-in" requests
// /control/sign-in. Default client options are enough, because this listener speaks plain HTTP.
core::Result<core::HttpResponse> RunningSimulator::Control(std::string_view method,
                                                           std::string_view path,
                                                           std::string body) const {
  core::HttpRequest request{.method = std::string(method),
                            .url = "http://127.0.0.1:" + std::to_string(control_port_) + "/control" +
                                   std::string(path),
                            .headers = {{"Content-Type", "application/json"}},
                            .body = std::move(body)};
  return core::NewCurlHttpClient()->Do(core::Context::Background(), request);
}

}  // namespace tavelund::sim::testing
