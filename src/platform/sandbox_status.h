// What the editor tells the teacher about the protection in force: GetAppInfo's "sandbox"
// member, which the terminal, the AI helper panel and "에디터 정보" show.
#pragma once

#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/json.h"
#include "platform/sandbox.h"

namespace tavelund::platform::sandbox {

struct SandboxInfo {
  std::string mode;     // "landlock", "bubblewrap" or "none"
  int landlockAbi = 0;  // 0 unless the mode is Landlock
  bool weaker = false;  // true only for "none"
  std::string summary;
  std::vector<std::string> canWrite;
  std::vector<std::string> cannotRead;
  std::string notice;  // why the protection is weaker; empty when it is not
};

constexpr auto JsonFields(std::type_identity<SandboxInfo>) {
  using S = SandboxInfo;
  return std::tuple{json::Field("mode", &S::mode),         json::Field("landlockAbi", &S::landlockAbi),
                    json::Field("weaker", &S::weaker),     json::Field("summary", &S::summary),
                    json::Field("canWrite", &S::canWrite), json::Field("cannotRead", &S::cannotRead),
                    json::Field("notice", &S::notice)};
}

// The protection runs get now (ActiveMode), described in Korean.
SandboxInfo DescribeSandbox();
SandboxInfo DescribeSandbox(Mode mode, int landlock_abi, bool forced);

}  // namespace tavelund::platform::sandbox
