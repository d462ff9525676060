// The copyright checker service: whole-project checks cached by manifest hash, and a newer check
// of a project cancelling the one before it while that one has not started evaluating.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/context.h"
#include "core/result.h"
#include "workspace/copyright/records.h"

namespace tavelund::workspace::copyright {

class DebouncedChecker {
 public:
  // Checks `file` (a relative path as the manifest spells it) or, when empty, the whole project
  // at `root`. A whole-project check of an unchanged manifest returns the cached status as it
  // was (times included) and writes no usage entry. Findings are sorted by path; the overall
  // status is flagged, else needs_review, else unverified, else clean. Errors:
  // "매니페스트 해시 계산 실패: %w" wrapping CalculateManifest's error; ErrCheckCanceled when a
  // newer check of the root, or the end of `ctx`, came before evaluation began.
  core::Result<CopyrightStatus> CheckCopyright(const core::Context& ctx, const std::string& root,
                                               const std::string& file);

 private:
  std::mutex mu_;  // guards the three maps only; never held while hashing or evaluating
  std::map<std::string, core::CancelFunc> cancels_;
  std::map<std::string, std::string> last_hashes_;
  std::map<std::string, CopyrightStatus> cache_;
};

// The one checker the whole process shares (deploy inspection and the workspace module).
std::shared_ptr<DebouncedChecker> DefaultCheckerInstance();

}  // namespace tavelund::workspace::copyright
