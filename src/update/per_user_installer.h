// The installer runner of Linux: replaces the running per-user install (the folder
// packaging/install.sh fills, beside the "installed-files" list) with the programs of a staged
// per-user archive (tavelund-editor-VERSION-linux-ARCH.tar.gz), then restarts the editor.
// System-wide installs (a .deb under /usr) and development builds are never touched.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "update/update_feed.h"

namespace tavelund::update {

// Refusals for installs the feed must not replace (Korean: the teacher reads them).
inline const core::Error ErrSystemInstall = core::Error::Sentinel("ErrSystemInstall", 
    "시스템 전체에 설치된 에디터는 여기서 업데이트할 수 없습니다. 시스템의 패키지 관리자(예: "
    "sudo apt upgrade)로 업데이트하거나 학교 전산 담당자에게 요청해 주세요.");
inline const core::Error ErrNotPerUserInstall =
    core::Error::Sentinel("ErrNotPerUserInstall", "개발용 빌드는 자동으로 업데이트할 수 없습니다. 소스에서 다시 빌드해 주세요.");

struct PerUserInstallerOptions {
  // The per-user install folder to replace; empty: the folder of this process's own program.
  std::string install_dir;
  // Whether to start the new editor after the swap. The arguments default to this process's own
  // when it is the window or serve mode; one-shot commands (invoke, check, pack) never restart.
  bool restart = true;
  std::optional<std::vector<std::string>> restart_args;
  // Whether to end this process 1.5 seconds after the hand-off.
  bool exit_after_handoff = true;
  // How long the unpacked program may take to answer --version.
  std::chrono::milliseconds version_check_timeout{15000};
};

// Unpacks the staged archive into a new folder beside the install (only regular files and
// folders, nothing outside it), checks that its program answers --version with the manifest's
// version, swaps the folders by rename (the old one kept as "<install>.previous" until the new
// program started), restarts and schedules the exit. Restart and exit are skipped when this
// process runs under a test (an argument beginning with "--gtest_") or when the environment sets
// TAVELUND_UPDATE_STAY_RUNNING=1. Errors wrap ErrInstallerFailed, or are ErrSystemInstall /
// ErrNotPerUserInstall (wrapped too) for installs that are not ours to replace.
InstallerRunner NewPerUserInstallerRunner(PerUserInstallerOptions options = {});

}  // namespace tavelund::update
