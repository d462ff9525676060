// Which open connection a loopback server lets go when a new one arrives and every slot is taken. A
// pure function of the connections' phases, so it is tested without a socket.
//
// Only connections that wait for nothing but the client are let go: an idle keep-alive
// connection first (the browser simply opens a new one), then one still sending its request head
// (a slow or silent client), then one whose client is not taking its response; the oldest first
// in each group. A connection reading an admitted request's body or waiting for its answer is
// never let go.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>

namespace tavelund::net {

// Open connections a server keeps by default; a browser uses six per host.
inline constexpr std::size_t kMaxConnections = 128;

enum class ConnectionPhase {
  kIdle,         // between requests of a keep-alive connection
  kReadingHead,  // the request line and headers are arriving
  kReadingBody,  // the body of an admitted request is arriving
  kRunning,      // the handler's deferred answer runs
  kWriting,      // the response is being sent
};

struct ConnectionView {
  ConnectionPhase phase;
  std::chrono::steady_clock::time_point since;  // when the connection entered `phase`
};

// The index of the connection to close, or nullopt when none may be closed.
std::optional<std::size_t> ChooseConnectionToShed(std::span<const ConnectionView> connections);

}  // namespace tavelund::net
