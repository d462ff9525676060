/*
 * Makes one pass over the connections per phase, in order of preference, and stops at the first
 * phase that has a match, so age counts only within a phase.
 */
#include "net/connection_shedding.h"

#include <array>

namespace tavelund::net {

std::optional<std::size_t> ChooseConnectionToShed(std::span<const ConnectionView> connections) {
  constexpr std::array kOrder = {ConnectionPhase::kIdle, ConnectionPhase::kReadingHead,
                                 ConnectionPhase::kWriting};
  for (ConnectionPhase phase : kOrder) {
    std::optional<std::size_t> oldest;
    for (std::size_t i = 0; i < connections.size(); ++i) {
      if (connections[i].phase != phase) continue;
      // With equal times the lower index stays, because the comparison is strict.
      if (!oldest || connections[i].since < connections[*oldest].since) oldest = i;
    }
    if (oldest) return oldest;
  }
  return std::nullopt;
}

}  // namespace tavelund::net
