#include "support/process_probe.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace tavelund::test_support {

bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

bool AwaitProcessEnd(pid_t pid) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ProcessEnded(pid) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  return ProcessEnded(pid);
}

}  // namespace tavelund::test_support
