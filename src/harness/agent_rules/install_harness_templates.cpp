#include "harness/agent_rules/install_harness_templates.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <optional>

#include <fmt/format.h>

#include "core/files.h"
#include "harness/safe_path_fs.h"
#include "packed/tavelund_agent_rules_files.h"

namespace tavelund::harness {

namespace {

namespace packed = agent_rules_packed;

using harness::RootedFolder;
using harness::RootedPath;

constexpr std::array<std::string_view, 2> kHookNames = {"pre-commit", "pre-push"};

core::Result<std::string_view> PackedText(std::string_view path) {
  std::optional<std::string_view> bytes = packed::Find(path);
  // An empty file would be a build that lost the text, not a rule set of its own.
  if (!bytes || bytes->empty()) {
    return core::Error::New(fmt::format("open {}: file does not exist", path));
  }
  return *bytes;
}

}  // namespace

core::Result<std::string_view> AgentRulesText() {
  core::Result<std::string_view> text = PackedText("AGENTS.md");
  if (!text) return core::Errorf("AGENTS.md 템플릿 읽기 실패: {}", text.error());
  return text;
}

core::Result<std::string_view> HookText(std::string_view name) {
  return PackedText(fmt::format("hooks/{}", name));
}

core::Error InstallHarnessTemplates(const std::string& project_dir) {
  const std::string_view rules = TRY(AgentRulesText());
  // Beneath the project on disk: a link named AGENTS.md or .git/hooks in a copied project must
  // not carry these files out of it.
  core::Result<RootedFolder> opened = RootedFolder::Open(project_dir);
  if (!opened) return core::Errorf("AGENTS.md 생성 실패: {}", opened.error());
  const RootedFolder& root = *opened;

  // The teacher's own rules are never replaced: the file is made only where nothing stands.
  const RootedPath agents = TRY(root.Locate("AGENTS.md"));
  if (core::Error err = root.CreateNewFile(agents, rules, 0644)) {
    const auto* detail = core::As<core::PathErrorDetail>(err);
    if (!detail || detail->err != EEXIST) return core::Errorf("AGENTS.md 생성 실패: {}", err);
  }

  const RootedPath hooks_dir = TRY(root.Locate(".git/hooks"));
  if (!root.OpenAt(hooks_dir, O_RDONLY | O_DIRECTORY)) return {};
  for (std::string_view name : kHookNames) {
    core::Result<std::string_view> hook = HookText(name);
    if (!hook) continue;
    core::Result<RootedPath> path = root.Locate(fmt::format(".git/hooks/{}", name));
    // A hook that cannot be written leaves the project usable; the agent rules still apply.
    if (!path || root.WriteFile(*path, *hook, 0755, /*make_parents=*/false)) continue;
    // Exactly 0755 even over an older hook: a stale non-executable hook would switch the check off.
    if (core::Result<core::UniqueFd> written = root.OpenAt(*path, O_RDONLY | O_NONBLOCK | O_NOCTTY)) {
      (void)::fchmod(written->get(), 0755);
    }
  }
  return {};
}

}  // namespace tavelund::harness
