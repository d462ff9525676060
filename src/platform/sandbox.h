// Every program the editor starts for the teacher or an agent (terminal commands, approved agent
// commands, builds, git, local agent programs) runs confined by the kernel: it may write only
// beneath its project, a private temporary folder and the package caches a build needs, and may
// not read the teacher's secrets, the editor's own data or other projects.
//
// How a caller confines a run:
//   core::Command command{...};
//   core::Partial<core::ProcessOutput> run = sandbox::RunConfined(ctx, command, {.project_root = root});
// or, to start it itself, sandbox::Confine(command, scope) and core::RunProcess on the
// Confined's command while the Confined lives (it owns the private temporary folder).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/result.h"
#include "core/subprocess.h"

namespace tavelund::platform::sandbox {

enum class Mode { kLandlock, kBubblewrap, kNone };

// The setting that forces a mode ("landlock", "bubblewrap" or "none"); unset, or any other
// value, means the best this computer offers.
inline constexpr const char* kModeVariable = "TAVELUND_SANDBOX";

// The largest file a confined run may write; a larger write stops the writer (SIGXFSZ). A
// template's build stays far below it.
inline constexpr std::uint64_t kMaxWrittenFileBytes = std::uint64_t{1} << 30;

// What the run is, which decides what it may read and write beyond the project.
enum class Purpose {
  kCommand,    // a terminal command, an approved agent command, a build
  kEditorGit,  // the editor's own git: also reads the teacher's git and SSH settings
  kAgent,      // a local agent program: also its own settings folder (agent_id)
};

struct Scope {
  // The project the run may write to; empty: none (only its temporary folder and the caches).
  std::filesystem::path project_root;
  Purpose purpose = Purpose::kCommand;
  std::string agent_id;  // kAgent: "claude", "codex" or "agy"
  // Further folders the teacher (never the project) named for this run, such as a local folder
  // given as the remote of a push; held to the same rule as the project root.
  std::vector<std::filesystem::path> extra_writable;
  std::uint64_t max_file_bytes = kMaxWrittenFileBytes;
};

// The mode runs get now: the setting when it names one, else Landlock when the kernel offers
// it, else bubblewrap when `bwrap` is on PATH, else none.
Mode ActiveMode();
std::string_view ModeName(Mode mode);
// The Landlock ABI the kernel offers; 0 when it offers none.
int LandlockAbi();

// A command ready to run confined. It owns the run's private temporary folder (mode 0700, named
// by TMPDIR) and removes it, without following links, when it goes.
class Confined {
 public:
  Confined(core::Command command, std::filesystem::path temp_dir);
  Confined(Confined&& other) noexcept;
  Confined& operator=(Confined&&) = delete;
  Confined(const Confined&) = delete;
  ~Confined();

  const core::Command& command() const { return command_; }
  const std::filesystem::path& temp_dir() const { return temp_dir_; }

 private:
  friend core::Result<Confined> Confine(core::Command command, const Scope& scope, Mode mode);
  core::Command command_;
  std::filesystem::path temp_dir_;
};

// Prepares `command` to run under `scope` in the active mode. Errors (Korean, nothing started):
// ErrBubblewrapMissing, ErrLandlockMissing (a forced mode this computer lacks),
// ErrUnconfinableRoot (a project root that is "/", the home folder or one of its parents, or
// the editor's own data), "명령을 격리할 준비를 하지 못했습니다: ..." for a failure to build the
// rules or the temporary folder.
core::Result<Confined> Confine(core::Command command, const Scope& scope);
core::Result<Confined> Confine(core::Command command, const Scope& scope, Mode mode);

// Confine and core::RunProcess in one; the temporary folder is gone when it returns. A failure to
// confine is the returned error with an empty output; a failure to apply the confinement in the
// child ("명령을 격리하지 못해 실행하지 않았습니다: <reason>") means the program never ran.
core::Partial<core::ProcessOutput> RunConfined(const core::Context& ctx,
                                               const core::Command& command, const Scope& scope);

// Whether a run's error says it was stopped by the file-size limit: SIGXFSZ, or a shell's exit
// status 153 (128 + SIGXFSZ) for a command it ran.
bool HitFileSizeLimit(const core::Error& run_error);
// "파일 크기 제한(<N> MiB)을 넘는 파일을 쓰려 해서 명령을 멈췄습니다".
std::string FileSizeLimitMessage(std::uint64_t max_file_bytes = kMaxWrittenFileBytes);

}  // namespace tavelund::platform::sandbox
