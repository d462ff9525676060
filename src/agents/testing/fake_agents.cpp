/*
 * Swaps PATH for one led by a folder of scripts and puts the old value back on destruction.
 */
#include "agents/testing/fake_agents.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace tavelund::agents::fakes {

FakeAgentPath::FakeAgentPath(std::filesystem::path dir) : dir_(std::move(dir)) {
  std::filesystem::create_directories(dir_);
  // The value is copied before setenv, which may invalidate the pointer from getenv.
  if (const char* path = std::getenv("PATH")) {
    had_path_ = true;
    saved_path_ = path;
  }
  ::setenv("PATH", (dir_.string() + ":/usr/bin:/bin").c_str(), 1);
}

FakeAgentPath::~FakeAgentPath() {
  if (had_path_) {
    ::setenv("PATH", saved_path_.c_str(), 1);
  } else {
    ::unsetenv("PATH");
  }
}

std::filesystem::path FakeAgentPath::Add(std::string_view name, std::string_view body) const {
  const std::filesystem::path path = dir_ / std::string(name);
  {
    // The inner scope closes the stream, so the script is complete before its path is returned.
    std::ofstream out(path, std::ios::trunc);
    out << "#!/bin/sh\n" << body << "\n";
  }
  ::chmod(path.c_str(), 0755);
  return path;
}

}  // namespace tavelund::agents::fakes
