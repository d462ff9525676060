#include "builder/build_failure.h"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace tavelund::builder {

namespace {

struct KnownProgram {
  std::string_view name;
  std::string_view subject;  // how the teacher knows it, with its subject particle
  std::string_view install;  // the one command that installs it, with the particle that follows
};

// Debian 12's own packages where they exist; pnpm and yarn come only from npm. The particles
// follow how each name is read aloud (npm "엔피엠" takes 이 and 으로, go "고" takes 가 and 로).
constexpr std::array<KnownProgram, 7> kKnownPrograms{{
    {"go", "Go가", "`sudo apt install golang-go`로"},
    {"node", "Node.js가", "`sudo apt install nodejs`로"},
    {"npm", "npm이", "`sudo apt install npm`으로"},
    {"npx", "npx가", "`sudo apt install npm`으로"},
    {"pnpm", "pnpm이", "`sudo npm install -g pnpm`으로"},
    {"yarn", "Yarn이", "`sudo npm install -g yarn`으로"},
    {"git", "Git이", "`sudo apt install git`으로"},
}};

}  // namespace

std::string LastLines(std::string_view output, std::size_t lines) {
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.remove_suffix(1);
  if (lines == 0) return "";
  std::size_t start = output.size();
  std::size_t seen = 0;
  while (start > 0) {
    const std::size_t newline = output.rfind('\n', start - 1);
    if (newline == std::string_view::npos) return std::string(output);
    if (++seen == lines) return std::string(output.substr(newline + 1));
    start = newline;
  }
  return std::string(output);
}

std::string MissingProgramExplanation(std::string_view program) {
  for (const KnownProgram& known : kKnownPrograms) {
    if (known.name == program) {
      return fmt::format("{} 설치되어 있지 않습니다. {} 설치할 수 있습니다", known.subject,
                         known.install);
    }
  }
  return fmt::format(
      "'{}' 명령을 찾을 수 없습니다. 프로젝트의 의존성이 설치되어 있는지 확인하세요 (`npm install`)",
      program);
}

std::optional<std::string> ProgramNotFoundIn(std::string_view output) {
  // dash: "/bin/sh: 1: NAME: not found"; bash: "sh: NAME: command not found" or "line 1: NAME: …".
  for (std::string_view marker : {": not found", ": command not found"}) {
    std::size_t at = output.find(marker);
    while (at != std::string_view::npos) {
      const std::size_t line_start = output.rfind('\n', at) == std::string_view::npos
                                         ? 0
                                         : output.rfind('\n', at) + 1;
      const std::string_view before = output.substr(line_start, at - line_start);
      const std::size_t colon = before.rfind(": ");
      const std::string_view name = colon == std::string_view::npos ? before : before.substr(colon + 2);
      if (!name.empty() && name.find(' ') == std::string_view::npos) return std::string(name);
      at = output.find(marker, at + marker.size());
    }
  }
  return std::nullopt;
}

core::Error FailureError(std::string message, BuildFailure failure, std::vector<core::Error> causes) {
  return core::Error::WithDetail(std::move(message), std::move(failure), std::move(causes));
}

}  // namespace tavelund::builder
