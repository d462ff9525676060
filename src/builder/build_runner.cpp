/*
 * Takes a project folder from build command to checked dist output. ExecuteBuild picks or detects
 * the command, has the policy judge it, installs dependencies when needed, runs the build and then
 * verifies the artifacts. That order matters: nothing is run before the command has passed the
 * policy. Once a command is chosen, failures return the partly filled BuildResult next to the
 * error, so the caller can still show the command and its output.
 */
#include "builder/build_runner.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include "builder/build_failure.h"
#include "builder/errors.h"
#include "builder/package_manager.h"
#include "builder/shell_runner.h"
#include "core/files.h"
#include "core/json.h"
#include "core/strings.h"
#include "core/subprocess.h"
#include "harness/command_policy.h"
#include "harness/refuse_nul.h"

namespace tavelund::builder {

namespace fs = std::filesystem;

namespace {

// True for whatever stat can reach, directories included. Links are followed, so a dangling link
// counts as absent.
bool IsRegularOrAny(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The part of package.json that decides whether the project has a build script.
struct PackageScripts {
  std::optional<std::map<std::string, std::string>> scripts;
};
constexpr auto JsonFields(std::type_identity<PackageScripts>) {
  return std::tuple{json::Field("scripts", &PackageScripts::scripts)};
}

// A package.json that is missing, unreadable or malformed counts as having no build script, so
// detection moves on to index.html instead of failing.
bool HasBuildScript(const fs::path& package_json) {
  core::Result<std::string> text = core::ReadWholeFile(package_json);
  if (!text) return false;
  PackageScripts package;
  if (json::Read(*text, package)) return false;
  return package.scripts && package.scripts->contains("build");
}

// Adds the files below dir to summary, depth first, with paths relative to the first call's
// folder, such as "assets/app.js". Entries are sorted by name in each folder because directory
// iteration has no fixed order. The first error stops the whole walk.
core::Error Walk(const fs::path& dir, const std::string& prefix, ArtifactSummary& summary) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) return core::PathError("open", dir, ec.value());
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const fs::directory_entry& entry : entries) {
    const std::string rel = prefix + entry.path().filename().string();
    // The link itself is examined, not its target. A link to a folder is therefore listed as one
    // file and not entered, which keeps a link cycle from recursing without end.
    const fs::file_status status = entry.symlink_status(ec);
    if (ec) return core::PathError("lstat", entry.path(), ec.value());
    if (fs::is_directory(status)) {
      TRY(Walk(entry.path(), rel + "/", summary));
      continue;
    }
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0) return core::PathError("lstat", entry.path(), errno);
    summary.TotalBytes += info.st_size;
    // Files stays unset until a first file turns up, so a dist without files has no list and a
    // FileCount of 0.
    if (!summary.Files) summary.Files.emplace();
    summary.Files->push_back(rel);
  }
  return {};
}

// A run that failed, as the error ExecuteBuild returns: the run's own text ("exit status 127")
// as its message, the run's error and a sentinel reachable, and a BuildFailure with the Korean
// explanation and the output's last lines. A program the shell could not find (exit status 127)
// is named, with how to install it.
core::Error DescribeRunFailure(std::string_view command, const ShellRun& run, std::string_view code) {
  BuildFailure failure{.code = std::string(code), .outputTail = LastLines(run.output.combined)};
  const core::ExitDetail* exit = core::As<core::ExitDetail>(run.error);
  std::optional<std::string> missing = ProgramNotFoundIn(run.output.combined);
  // Status 127 with no recognisable complaint still hints at a missing program. For "pnpm build"
  // the first word, "pnpm", is looked up on the path and named only if that fails; a command
  // without a space is taken whole.
  if (!missing && exit != nullptr && exit->exit_code == 127) {
    const std::string_view first = core::TrimSpace(command).substr(0, core::TrimSpace(command).find(' '));
    if (!core::LookPath(first)) missing = std::string(first);
  }
  // A complaint in the output is not enough when another exit status is known: a build that prints
  // "sh: 1: foo: not found" but exits with 1 is reported as an ordinary failure.
  if (missing && (exit == nullptr || exit->exit_code == 127)) {
    failure.code = std::string(kFailureMissingProgram);
    failure.program = *missing;
    failure.explanation = MissingProgramExplanation(*missing);
    return FailureError(run.error.message(), std::move(failure), {ErrMissingProgram, run.error});
  }
  const bool install = code == kFailureDependencyInstall;
  failure.explanation =
      install ? fmt::format("의존성을 설치하지 못했습니다 ({}). 인터넷 연결과 아래 출력을 확인하세요",
                            run.error.message())
              : fmt::format("빌드 명령이 실패했습니다 ({}). 아래 출력에서 원인을 확인하세요",
                            run.error.message());
  return FailureError(run.error.message(), std::move(failure),
                      {install ? ErrDependencyInstall : ErrBuildFailed, run.error});
}

}  // namespace

std::string DetectBuildCommand(const std::string& root) {
  const fs::path dir(root);
  if (IsRegularOrAny(dir / "go.mod")) return "go build -o dist/app.exe .";
  if (HasBuildScript(dir / "package.json")) return ChoosePackageManager(root).build_command;
  if (IsRegularOrAny(dir / "index.html")) return std::string(kStaticCopyCommand);
  return "";
}

core::Result<ArtifactSummary> VerifyArtifacts(const std::string& root) {
  TRY(harness::RefuseNul("프로젝트 폴더", root));
  const fs::path dist = fs::path(root) / "dist";
  std::error_code ec;
  // A dist that is a plain file is treated like a missing one, while a link to a folder is
  // accepted.
  if (!fs::is_directory(dist, ec)) return ErrNoBuildOutput;
  ArtifactSummary summary{.DistPath = dist.string()};
  TRY(Walk(dist, "", summary));
  summary.FileCount = summary.Files ? static_cast<int>(summary.Files->size()) : 0;
  return summary;
}

core::Partial<std::optional<BuildResult>> ExecuteBuild(const core::Context& ctx, const std::string& root,
                                                       std::string_view command, BuildOptions options) {
  // The system calls would act on the text before a NUL: another folder, a shorter command.
  if (core::Error err = harness::RefuseNul("프로젝트 폴더", root)) return {std::nullopt, err};
  std::string chosen(core::TrimSpace(command));
  if (chosen.empty()) chosen = DetectBuildCommand(root);
  // Up to the absolute path below, errors come without a result, since there is no settled command
  // and folder to report yet.
  if (chosen.empty()) return {std::nullopt, core::Error::New("추천할 수 있는 빌드 명령이 없습니다")};
  std::error_code ec;
  const fs::path absolute_root = fs::absolute(root, ec);
  if (ec) return {std::nullopt, core::PathError("abs", root, ec.value())};

  BuildResult result{.Command = chosen};
  // This must come before the policy judges the text, so that the command judged is the command
  // run.
  if (core::Error nul = harness::RefuseNul("빌드 명령", chosen)) {
    result.ErrorMessage = fmt::format("{}: {}", ErrBuildRefused.message(), nul.message());
    return {result, core::Error::Wrapping(result.ErrorMessage, {ErrBuildRefused, nul})};
  }
  const harness::CommandDecision decision = JudgeCommand(chosen);
  // The static copy is this program's own script; only the policy's refusal stops it.
  const bool own_script = chosen == kStaticCopyCommand && !decision.Denied;
  // Approval is asked for first, and options.approved only gets past this check. An approved
  // command that the policy also denies is still refused below.
  if (decision.RequiresApproval && !own_script && !options.approved) {
    result.ErrorMessage = fmt::format("{}: {}", ErrBuildApprovalRequired.message(), decision.Reason);
    // Also what a deploy, pack or check says when its automatic build needs the teacher's yes.
    result.Failure = BuildFailure{
        .code = std::string(kFailureNeedsApproval),
        .explanation = fmt::format("{} 빌드 탭에서 명령을 확인하고 실행을 승인하면 빌드됩니다.", decision.Reason)};
    return {result, FailureError(result.ErrorMessage, *result.Failure, {ErrBuildApprovalRequired})};
  }
  // A command that is neither allowed nor open to approval is refused as well, so the policy has
  // to say yes in some form. The static copy is the one exception, and only while it is not
  // denied.
  if (decision.Denied || (!decision.Allowed && !decision.RequiresApproval && !own_script)) {
    result.ErrorMessage = fmt::format("{}: {}", ErrBuildRefused.message(), decision.Reason);
    return {result, ErrBuildRefused};
  }

  // The clock starts before the install, so DurationMs covers installing and building together. A
  // steady clock keeps changes to the system time out of it.
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed_ms = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
  };
  if (std::optional<std::string> why = DependencyInstallReason(absolute_root.string())) {
    const std::string install = ChoosePackageManager(absolute_root.string()).install_command;
    result.Output = fmt::format("▶ {}: {}\n", *why, install);
    // The install and the build each get the full kBuildTimeLimit, so one call can take up to
    // twice that, while ctx spans both.
    ShellRun installed = RunShellCommand(ctx, install, absolute_root.string(), kBuildTimeLimit);
    result.Output += installed.output.combined;
    if (installed.error) {
      result.DurationMs = elapsed_ms();
      core::Error err = DescribeRunFailure(install, installed, kFailureDependencyInstall);
      result.ErrorMessage = err.message();
      result.Failure = *FailureOf(err);
      return {result, err};
    }
    // Reached only after a successful install; a failed one has already returned and leaves no
    // mark.
    MarkDependenciesInstalled(absolute_root.string());
    result.Output += fmt::format("▶ 빌드: {}\n", chosen);
  }

  ShellRun run = RunShellCommand(ctx, chosen, absolute_root.string(), kBuildTimeLimit);
  result.Output += run.output.combined;
  result.DurationMs = elapsed_ms();
  if (run.error) {
    core::Error err = DescribeRunFailure(chosen, run, kFailureBuildCommand);
    result.ErrorMessage = err.message();
    result.Failure = *FailureOf(err);
    return {result, err};
  }
  // A zero exit status does not prove that anything was built, so success also requires a dist
  // folder that can be read through.
  core::Result<ArtifactSummary> artifacts = VerifyArtifacts(absolute_root.string());
  if (!artifacts) {
    result.ErrorMessage = fmt::format("빌드는 종료되었으나 산출물 검증 실패: {}", artifacts.error().message());
    result.Failure = BuildFailure{
        .code = std::string(kFailureNoOutput),
        .explanation = "빌드 명령은 끝났지만 결과물 폴더(dist/)가 만들어지지 않았습니다. 빌드 결과가 "
                       "프로젝트의 dist 폴더에 저장되도록 빌드 설정을 확인하세요",
        .outputTail = LastLines(result.Output)};
    return {result, FailureError(artifacts.error().message(), *result.Failure, {artifacts.error()})};
  }
  // Success and Artifacts are set only here, so every earlier return leaves Success at its
  // default.
  result.Success = true;
  result.Artifacts = std::move(*artifacts);
  return {result, {}};
}

}  // namespace tavelund::builder
