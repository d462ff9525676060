// How many refused requests a loopback server writes to its log. Any local process can send refusals
// as fast as the loopback carries them, and one line each filled 15 MB of log in five seconds;
// a burst is written in full, then one line a second at most, and the lines held back are
// counted and reported with the next line written.
#pragma once

#include <chrono>
#include <cstdint>

namespace tavelund::net {

class RefusalLogBudget {
 public:
  // `burst` lines at once, then one more every `refill`.
  RefusalLogBudget(int burst = 20, std::chrono::steady_clock::duration refill = std::chrono::seconds(1))
      : burst_(burst), refill_(refill), tokens_(burst) {}

  struct Decision {
    bool write = false;
    // Lines held back since the last line written; report them with this one. 0 unless `write`.
    std::uint64_t held_back = 0;
  };

  // Whether the refusal at `now` gets its line. Times must not go backwards.
  Decision Admit(std::chrono::steady_clock::time_point now);

  // Lines held back and not yet reported (for a last line at the end).
  std::uint64_t held_back() const { return held_back_; }

 private:
  int burst_;
  std::chrono::steady_clock::duration refill_;
  int tokens_;
  std::chrono::steady_clock::time_point last_refill_{};
  bool started_ = false;
  std::uint64_t held_back_ = 0;
};

}  // namespace tavelund::net
