/*
 * A token bucket for log lines, refilled lazily from the time each call passes in.
 */
#include "net/refusal_log.h"

#include <algorithm>

namespace tavelund::net {

RefusalLogBudget::Decision RefusalLogBudget::Admit(std::chrono::steady_clock::time_point now) {
  if (!started_) {
    started_ = true;
    last_refill_ = now;
  }
  if (refill_.count() > 0 && now > last_refill_) {
    const auto periods = (now - last_refill_) / refill_;
    if (periods > 0) {
      tokens_ = static_cast<int>(std::min<decltype(periods)>(burst_, tokens_ + periods));
      // Moves by whole periods, not to now: with one-second periods, 2500 ms sets the mark to
      // 2000, keeping the half second.
      last_refill_ += periods * refill_;
    }
  }
  if (tokens_ <= 0) {
    ++held_back_;
    return {};
  }
  --tokens_;
  const Decision decision{.write = true, .held_back = held_back_};
  held_back_ = 0;
  return decision;
}

}  // namespace tavelund::net
