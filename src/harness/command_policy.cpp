#include "harness/command_policy.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <array>
#include <filesystem>
#include <optional>

#include "core/strings.h"
#include "core/paths.h"
#include "harness/command_shape.h"
#include "harness/policy.h"
#include "harness/shell_inspect.h"
#include "harness/text_fold.h"

namespace tavelund::harness {

namespace {

constexpr std::array<std::string_view, 11> kSystemThreatPatterns = {
    "del /s",         "del /f /s",       "format c:", "format d:", "format e:",    ":(){ :|:& };:",
    "powershell -e ", "powershell -enc", "pwsh -enc", "pwsh -e ",  "start-process"};

constexpr std::string_view kRemotePipeReason =
    "원격 스크립트 파이프 실행(curl | sh 등)은 시스템 보안 정책으로 즉시 차단됩니다.";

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

// The refused patterns of the policy, the remote-script pipe and the system threats, in that
// order, on `text` (trimmed); the refusal reason, or empty.
std::string PatternRefusal(std::string_view text) {
  const std::string lower = LowerForMatching(text);
  std::string reason = ReadPolicy([&](const PolicyConfig& policy) {
    for (const std::string& pattern : policy.ProhibitedCmds) {
      if (core::Contains(lower, LowerForMatching(pattern))) {
        return fmt::format("위험 명령 패턴 검출로 즉시 차단되었습니다: {}", pattern);
      }
    }
    return std::string();
  });
  if (!reason.empty()) return reason;

  // Invalid bytes read as U+FFFD, so a stray byte cannot stop ".*" from spanning the pipe.
  if (RE2::PartialMatch(ReplaceInvalidUtf8(text), RemoteScriptPipe())) {
    return std::string(kRemotePipeReason);
  }
  for (std::string_view pattern : kSystemThreatPatterns) {
    if (core::Contains(lower, pattern)) {
      return fmt::format("시스템 보안 위협 명령으로 차단되었습니다: {}", pattern);
    }
  }
  return {};
}

std::string ShellRefusal(const shell::Finding& finding) {
  switch (finding.danger) {
    case shell::Danger::kPattern:
      return finding.detail;
    case shell::Danger::kDeleteProtected:
      return fmt::format(
          "루트·홈·프로젝트 폴더를 통째로 지우는 명령은 시스템 보안 정책으로 즉시 차단됩니다: {}",
          finding.detail);
    case shell::Danger::kPowerOff:
      return fmt::format("시스템 종료·재시작 명령은 시스템 보안 정책으로 즉시 차단됩니다: {}",
                         finding.detail);
    case shell::Danger::kDiskWrite:
      return fmt::format(
          "파일 시스템 생성·디스크 직접 쓰기 명령은 시스템 보안 정책으로 즉시 차단됩니다: {}",
          finding.detail);
    case shell::Danger::kRemotePipe:
      return std::string(kRemotePipeReason);
    case shell::Danger::kRemoteSubstitution:
      return "내려받은 스크립트를 셸이나 인터프리터로 실행하는 명령(sh -c \"$(curl …)\" 등)은 "
             "시스템 보안 정책으로 즉시 차단됩니다.";
    case shell::Danger::kDecodedScript:
      return "디코딩한 내용을 셸이나 인터프리터로 실행하는 명령(base64 -d | sh 등)은 시스템 보안 "
             "정책으로 즉시 차단됩니다.";
    case shell::Danger::kTooComplex:
    case shell::Danger::kNone:
      break;
  }
  return "너무 깊게 중첩되어 안전한지 판단할 수 없는 명령입니다. 시스템 보안 정책으로 "
         "차단되었습니다.";
}

// Why a command that is not refused still needs the teacher's approval: each names the danger.
std::string CautionReason(const shell::Concern& concern) {
  constexpr std::string_view kAsk = "실행 전 사용자 확인이 필요합니다.";
  switch (concern.caution) {
    case shell::Caution::kUnknownProgram:
      return fmt::format("실행할 프로그램이 실행할 때에야 정해지는 명령입니다($(…)·와일드카드·"
                         "변수): {}. {}", concern.detail, kAsk);
    case shell::Caution::kUnknownDeletion:
      return fmt::format("지우거나 옮길 대상이 실행할 때에야 정해지는 명령입니다: {}. 홈이나 "
                         "프로젝트 폴더가 지워질 수 있어 {}", concern.detail, kAsk);
    case shell::Caution::kDeletesOutside:
      return fmt::format("프로젝트 폴더 밖의 파일이나 폴더를 지우거나 옮기는 명령입니다: {}. {}",
                         concern.detail, kAsk);
    case shell::Caution::kWritesOutside:
      return fmt::format("프로젝트 폴더 밖에 파일을 쓰는 명령입니다: {}. {}", concern.detail, kAsk);
    case shell::Caution::kInterpreterCode:
      return fmt::format("인터프리터에 코드를 직접 넘겨 실행하는 명령입니다({}). 코드가 무엇을 할지 "
                         "미리 알 수 없어 {}", concern.detail, kAsk);
    case shell::Caution::kGitSettings:
      return fmt::format("git이 실행할 프로그램이나 작업 폴더를 바꿀 수 있는 설정이 들어 있습니다: "
                         "{}. {}", concern.detail, kAsk);
    case shell::Caution::kPackageScripts:
      return fmt::format("package.json의 스크립트를 바꾸는 명령입니다({}). 바뀐 스크립트가 무엇을 "
                         "할지 알 수 없어 {}", concern.detail, kAsk);
    case shell::Caution::kEndlessWrite:
      return fmt::format("끝없이 데이터를 만들어 디스크를 가득 채울 수 있는 명령입니다: {}. {}",
                         concern.detail, kAsk);
    case shell::Caution::kFieldSplitting:
      return fmt::format("단어를 나누는 문자(IFS)를 바꿔, 실제로 실행될 명령을 미리 알기 어렵습니다. "
                         "{}", kAsk);
    case shell::Caution::kNone:
      break;
  }
  return std::string(kAsk);
}

// Relative paths are placed below a project inside the projects folder, where the terminal and
// the agents start; the name stands for whichever project it is.
constexpr std::string_view kSomeProject = "<프로젝트>";

// Home, the user's profile and the projects folder, whatever the line calls them.
shell::InspectOptions ProtectedPlaces() {
  shell::InspectOptions options;
  const std::string home = core::GetEnv("HOME");
  options.home = home.empty() ? "/" : home;
  options.places.protected_dirs.push_back(options.home);
  const std::filesystem::path profile = core::UserProfileDir();
  if (!profile.empty()) {
    options.places.protected_dirs.push_back(profile.lexically_normal().string());
    // The projects folder of the project registry, which this library sits below.
    options.places.protected_dirs.push_back((profile / "TavelundProjects").lexically_normal().string());
  }
  for (std::string& dir : options.places.protected_dirs) {
    while (dir.size() > 1 && dir.ends_with('/')) dir.pop_back();
  }
  options.places.project_dir = options.places.protected_dirs.back() + "/" + std::string(kSomeProject);
  return options;
}

}  // namespace

CommandDecision EvaluateCommand(std::string_view command) {
  const std::string_view trimmed = core::TrimSpace(command);
  if (trimmed.empty()) return Deny(command, "빈 명령은 실행할 수 없습니다.");

  // First the line as written, in the documented order.
  if (std::string reason = PatternRefusal(trimmed); !reason.empty()) {
    return Deny(command, std::move(reason));
  }

  // Then the line as the shell reads it: every command it would run, spelled out.
  shell::InspectOptions options = ProtectedPlaces();
  options.pattern_check = [](std::string_view text) { return PatternRefusal(text); };
  const shell::Inspection inspection = shell::Inspect(trimmed, options);
  if (inspection.finding.danger != shell::Danger::kNone) {
    return Deny(command, ShellRefusal(inspection.finding));
  }
  if (inspection.concern.caution != shell::Caution::kNone) {
    return Decide(command, false, false, CautionReason(inspection.concern));
  }

  const std::string program = ProgramName(trimmed);
  const bool listed = ReadPolicy([&](const PolicyConfig& policy) {
    for (const std::string& name : policy.AllowedCmds) {
      if (program == core::ToLowerAscii(name)) return true;
    }
    return false;
  });
  if (!listed) {
    return Decide(command, false, false,
                  "허용 목록에 없는 명령입니다. 실행 전 사용자 확인이 필요합니다.");
  }
  // A listed name is trusted only when nothing else rides along with it.
  if (!inspection.one_simple_command || ProgramName(inspection.argv[0]) != program ||
      !RunsOnlyItself(inspection.argv)) {
    return Decide(command, false, false,
                  "허용된 도구이지만 다른 명령이나 코드를 함께 실행할 수 있는 형태입니다. 실행 전 "
                  "사용자 확인이 필요합니다.");
  }
  return Decide(command, true, false, "허용 목록에 포함된 안전한 빌드/개발 도구입니다.");
}

}  // namespace tavelund::harness
