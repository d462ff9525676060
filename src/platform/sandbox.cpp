/*
 * Turns a command into one that runs confined, and runs it. Confine checks the roots, finds the
 * program, makes a private temporary folder, plans the access and then attaches what the mode
 * needs: a child setup for Landlock, a bwrap command line for bubblewrap, or just the file-size
 * limit for none. The resulting Confined owns the temporary folder, so it must outlive the
 * process; RunConfined takes care of that for callers who only want the output.
 */
#include "platform/sandbox.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/beneath.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/strings.h"
#include "core/unique_fd.h"
#include "platform/sandbox_bubblewrap.h"
#include "platform/sandbox_errors.h"
#include "platform/sandbox_landlock.h"
#include "platform/sandbox_paths.h"

namespace tavelund::platform::sandbox {

namespace fs = std::filesystem;

namespace {

// A shell reports a command killed by a signal as 128 plus the signal.
constexpr int kShellFileSizeExit = 128 + SIGXFSZ;

// mkdtemp replaces the X's inside `pattern` itself, so the string must be writable and holds the
// real folder name afterwards. An empty base is refused first, since the pattern would otherwise
// be a relative path in the current folder.
core::Result<fs::path> MakeTempDir(const fs::path& base) {
  if (base.empty()) return core::Errorf("{}: 임시 폴더가 없습니다", ErrConfinePrepare);
  std::string pattern = (base / "tavelund-run-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {  // mkdtemp makes it 0700
    return core::Errorf("{}: mkdtemp {}: {}", ErrConfinePrepare, pattern,
                        core::ToLowerAscii(std::strerror(errno)));
  }
  return fs::path(pattern);
}

// Removes the run's temporary folder without following links a command may have left in it.
void RemoveTempDir(const fs::path& dir) {
  // An empty path marks a Confined that was moved from and owns no folder.
  if (dir.empty()) return;
  if (::rmdir(dir.c_str()) == 0) return;  // most runs leave nothing behind
  core::UniqueFd parent(::open(dir.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return;
  // A negative result is an errno with its sign flipped; -ENOENT means the folder is already gone,
  // which is the wanted end state and not worth a log line.
  if (const int rc = core::RemoveTreeBeneath(parent.get(), dir.filename().string()); rc < 0 && rc != -ENOENT) {
    core::LogLine(fmt::format("임시 폴더를 지우지 못했습니다: {}: {}", dir.string(),
                              core::ToLowerAscii(std::strerror(-rc))));
  }
}

// The program's folder, when it lies outside what the plan opens (an agent installed in home,
// a test's stand-in): the run must be able to read what it was asked to start.
void AddProgramFolder(AccessPlan& plan, const std::string& program_path) {
  std::error_code ec;
  const fs::path real = fs::canonical(program_path, ec);
  if (ec) return;
  for (const auto* list : {&plan.readable, &plan.writable}) {
    for (const fs::path& open : *list) {
      // The comparison goes by whole path components: /opt/tool covers /opt/tool/bin/x but not
      // /opt/toolbox/x. Running out of `open` first means the program lies beneath it.
      const auto [end, ignored] = std::mismatch(open.begin(), open.end(), real.begin(), real.end());
      if (end == open.end()) return;
    }
  }
  // Links were resolved above, so this is the folder of the real file, not of a link to it, and it
  // is opened for reading only.
  plan.readable.push_back(real.parent_path());
}

}  // namespace

Confined::Confined(core::Command command, fs::path temp_dir)
    : command_(std::move(command)), temp_dir_(std::move(temp_dir)) {}

// The exchange leaves the source path empty for certain, which a plain move does not promise;
// otherwise both destructors could remove the same folder.
Confined::Confined(Confined&& other) noexcept
    : command_(std::move(other.command_)), temp_dir_(std::exchange(other.temp_dir_, {})) {}

Confined::~Confined() { RemoveTempDir(temp_dir_); }

int LandlockAbi() { return ProbeLandlockAbi(); }

std::string_view ModeName(Mode mode) {
  switch (mode) {
    case Mode::kLandlock:
      return "landlock";
    case Mode::kBubblewrap:
      return "bubblewrap";
    case Mode::kNone:
      return "none";
  }
  return "none";
}

// A mode named by the setting is returned without checking that the computer has it. Confine then
// fails with an error instead of quietly choosing another mode.
Mode ActiveMode() {
  const std::string setting = core::ToLowerAscii(core::TrimSpace(core::GetEnv(kModeVariable)));
  if (setting == "landlock") return Mode::kLandlock;
  if (setting == "bubblewrap") return Mode::kBubblewrap;
  if (setting == "none") return Mode::kNone;
  if (ProbeLandlockAbi() > 0) return Mode::kLandlock;
  if (core::LookPath("bwrap")) return Mode::kBubblewrap;
  return Mode::kNone;
}

core::Result<Confined> Confine(core::Command command, const Scope& scope) {
  return Confine(std::move(command), scope, ActiveMode());
}

core::Result<Confined> Confine(core::Command command, const Scope& scope, Mode mode) {
  // One snapshot serves both the root checks and the plan, so they judge by the same home, caches
  // and guarded folders.
  const std::shared_ptr<const Surroundings> around = CurrentSurroundings();
  TRY(CheckProjectRoot(scope.project_root, *around));
  for (const fs::path& extra : scope.extra_writable) TRY(CheckProjectRoot(extra, *around));
  const int abi = mode == Mode::kLandlock ? ProbeLandlockAbi() : 0;
  if (mode == Mode::kLandlock && abi <= 0) return ErrLandlockMissing;
  std::string bwrap;
  if (mode == Mode::kBubblewrap) {
    core::Result<std::string> found = core::LookPath("bwrap");
    if (!found) return ErrBubblewrapMissing;
    bwrap = *found;
  }
  // The program is found before the view changes (PATH may name folders the run cannot see).
  const std::string program = TRY(core::LookPath(command.program));

  // From here on `confined` owns the folder, so an early return below also removes it. `command`
  // is moved away here, which is why its program was looked up before.
  Confined confined(std::move(command), TRY(MakeTempDir(around->temp_base)));
  AccessPlan plan = PlanAccess(scope, confined.temp_dir(), *around);
  AddProgramFolder(plan, program);
  core::Command& run = confined.command_;
  run.program = program;
  run.extra_env.insert(run.extra_env.end(), plan.extra_env.begin(), plan.extra_env.end());
  run.unset_env.insert(run.unset_env.end(), plan.unset_env.begin(), plan.unset_env.end());
  switch (mode) {
    case Mode::kLandlock: {
      core::Result<std::shared_ptr<const core::ChildSetup>> setup =
          LandlockSetup(plan, abi, scope.max_file_bytes);
      if (!setup) return core::Errorf("{}: {}", ErrConfinePrepare, setup.error());
      run.child_setup = *setup;
      break;
    }
    case Mode::kBubblewrap:
      // Wrapping replaces only the program and its arguments, so the environment changes made
      // above carry over to bwrap. The size limit is set on bwrap and inherited by the program it
      // starts.
      run = WrapWithBubblewrap(std::move(run), program, plan, bwrap, core::GetEnv("HOME"));
      run.child_setup = FileSizeLimitSetup(scope.max_file_bytes);
      break;
    case Mode::kNone:
      run.child_setup = FileSizeLimitSetup(scope.max_file_bytes);
      break;
  }
  return confined;
}

core::Partial<core::ProcessOutput> RunConfined(const core::Context& ctx, const core::Command& command,
                                               const Scope& scope) {
  core::Result<Confined> confined = Confine(command, scope);
  if (!confined) return {core::ProcessOutput{}, confined.error()};
  // The result is built before `confined` is destroyed, so the folder is there for the whole run.
  return core::RunProcess(ctx, confined->command());
}

bool HitFileSizeLimit(const core::Error& run_error) {
  const core::ExitDetail* exit = core::As<core::ExitDetail>(run_error);
  // The signal shows when the started program was itself killed; a shell that outlives its killed
  // child exits with 153 instead.
  return exit && (exit->signal == SIGXFSZ || exit->exit_code == kShellFileSizeExit);
}

std::string FileSizeLimitMessage(std::uint64_t max_file_bytes) {
  return fmt::format("파일 크기 제한({} MiB)을 넘는 파일을 쓰려 해서 명령을 멈췄습니다",
                     max_file_bytes / (1024 * 1024));
}

}  // namespace tavelund::platform::sandbox
