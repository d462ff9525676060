// Failures the tests ask the simulator to produce: per service, answer with a chosen status (and
// body), or hold the answer back for a while, a number of times or until cleared.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelund::sim {

struct Fault {
  int status = 0;                   // 0: answer normally (only the delay applies)
  std::string body;                 // the answer's body; "" gives a standard error body
  std::string code;                 // the standard error body's code; "" gives "simulated_failure"
  std::string content_type;         // "" gives application/json
  std::string location;             // a Location header for the answer, when not ""
  std::chrono::milliseconds delay{0};
  int remaining = -1;               // answers left to spoil; -1 until cleared
};

// The names the fault table knows, one per request kind of the simulated services.
const std::vector<std::string_view>& ServiceNames();
bool IsServiceName(std::string_view name);

class FaultTable {
 public:
  void Set(std::string service, Fault fault) { faults_[std::move(service)] = std::move(fault); }
  void Clear() { faults_.clear(); }
  // The fault for `service` if one is armed, counting it down.
  std::optional<Fault> Take(const std::string& service);
  const std::map<std::string, Fault>& all() const { return faults_; }

 private:
  std::map<std::string, Fault> faults_;
};

}  // namespace tavelund::sim
