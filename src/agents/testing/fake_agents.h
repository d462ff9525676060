// Fake local agent programs for tests: small shell scripts in a folder of their own that is put
// at the front of PATH while the object lives (PATH is restored afterwards).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavelund::agents::fakes {

class FakeAgentPath {
 public:
  // `dir` is created; PATH becomes "dir:/usr/bin:/bin" so no real agent can be found.
  explicit FakeAgentPath(std::filesystem::path dir);
  ~FakeAgentPath();
  FakeAgentPath(const FakeAgentPath&) = delete;
  FakeAgentPath& operator=(const FakeAgentPath&) = delete;

  // Writes an executable "#!/bin/sh" script `name` with `body`; returns its path.
  std::filesystem::path Add(std::string_view name, std::string_view body) const;

  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::string saved_path_;
  bool had_path_ = false;
};

}  // namespace tavelund::agents::fakes
