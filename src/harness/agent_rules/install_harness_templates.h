// The harness files every templated project carries: the agent rules (AGENTS.md) and the git
// hooks that refuse commits holding secrets.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/result.h"

namespace tavelund::harness {

// The packed agent rules, or "AGENTS.md 템플릿 읽기 실패: ..." when the build packed none.
core::Result<std::string_view> AgentRulesText();

// The packed hook named "pre-commit" or "pre-push", or an error when none is packed by that name.
core::Result<std::string_view> HookText(std::string_view name);

// Writes AGENTS.md into `project_dir` unless something already exists there, and, when
// `project_dir/.git/hooks` is a folder, the pre-commit and pre-push hooks (mode 0755, replacing
// hooks of those names). Everything is written beneath `project_dir` on disk: a link leading
// out of it is not followed. Hook write failures are ignored. Errors: "AGENTS.md 템플릿 읽기
// 실패: %w", "AGENTS.md 생성 실패: %w" (also for a missing folder).
core::Error InstallHarnessTemplates(const std::string& project_dir);

}  // namespace tavelund::harness
