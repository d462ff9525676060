#include "harness/command_policy.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <array>
#include <optional>

#include "core/strings.h"
#include "harness/policy.h"
#include "harness/text_fold.h"

namespace tavelund::harness {

namespace {

constexpr std::array<std::string_view, 11> kSystemThreatPatterns = {
    "del /s",         "del /f /s",       "format c:", "format d:", "format e:",    ":(){ :|:& };:",
    "powershell -e ", "powershell -enc", "pwsh -enc", "pwsh -e ",  "start-process"};

const RE2& RemoteScriptPipe() {
  static const RE2 re(
      R"((?i)(curl|wget|irm|invoke-webrequest)\b.*\|\s*(sh|bash|pwsh|powershell|iex|invoke-expression))");
  return re;
}

CommandDecision Decide(std::string_view command, bool allowed, bool denied, std::string reason) {
  return CommandDecision{.Allowed = allowed,
                         .Denied = denied,
                         .RequiresApproval = !allowed && !denied,
                         .Reason = std::move(reason),
                         .Command = std::string(command)};
}

CommandDecision Deny(std::string_view command, std::string reason) {
  return Decide(command, false, true, std::move(reason));
}

// The program's base name as the allow list names it.
std::string ProgramName(std::string_view trimmed) {
  // ASCII case only: a look-alike letter that folds to an allowed name is another program.
  std::string word = core::ToLowerAscii(FirstField(trimmed));
  if (std::size_t slash = word.find_last_of("/\\"); slash != std::string::npos) {
    word.erase(0, slash + 1);
  }
  if (word.ends_with(".exe")) word.resize(word.size() - 4);
  return word;
}

}  // namespace

CommandDecision EvaluateCommand(std::string_view command) {
  const std::string_view trimmed = core::TrimSpace(command);
  if (trimmed.empty()) return Deny(command, "빈 명령은 실행할 수 없습니다.");

  const std::string lower = LowerForMatching(trimmed);
  std::string program = ProgramName(trimmed);
  std::optional<CommandDecision> verdict = ReadPolicy([&](const PolicyConfig& policy) {
    std::optional<CommandDecision> found;
    for (const std::string& pattern : policy.ProhibitedCmds) {
      if (core::Contains(lower, LowerForMatching(pattern))) {
        found =
            Deny(command, fmt::format("위험 명령 패턴 검출로 즉시 차단되었습니다: {}", pattern));
        return found;
      }
    }
    return found;
  });
  if (verdict) return *std::move(verdict);

  // Invalid bytes read as U+FFFD, so a stray byte cannot stop ".*" from spanning the pipe.
  if (RE2::PartialMatch(ReplaceInvalidUtf8(trimmed), RemoteScriptPipe())) {
    return Deny(command,
                "원격 스크립트 파이프 실행(curl | sh 등)은 시스템 보안 정책으로 즉시 차단됩니다.");
  }

  for (std::string_view pattern : kSystemThreatPatterns) {
    if (core::Contains(lower, pattern)) {
      return Deny(command, fmt::format("시스템 보안 위협 명령으로 차단되었습니다: {}", pattern));
    }
  }

  const bool allowed = ReadPolicy([&](const PolicyConfig& policy) {
    for (const std::string& name : policy.AllowedCmds) {
      if (program == core::ToLowerAscii(name)) return true;
    }
    return false;
  });
  if (allowed)
    return Decide(command, true, false, "허용 목록에 포함된 안전한 빌드/개발 도구입니다.");
  return Decide(command, false, false,
                "허용 목록에 없는 명령입니다. 실행 전 사용자 확인이 필요합니다.");
}

}  // namespace tavelund::harness
