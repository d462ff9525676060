// SHA-256 fingerprints of file contents and projects.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace tavelund::workspace::copyright {

// SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string CalculateFileHash(std::string_view bytes);

// An incremental SHA-256, for contents fed in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::string_view bytes);
  // The digest as 64 lower-case hexadecimal digits; the hasher starts over afterwards.
  std::string FinishHex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tavelund::workspace::copyright
