#include "harness/agent_rules/install_harness_templates.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <optional>

#include <fmt/format.h>

#include "core/files.h"
#include "packed/tavelund_agent_rules_files.h"

namespace tavelund::harness {

namespace {

namespace packed = agent_rules_packed;

constexpr std::array<std::string_view, 2> kHookNames = {"pre-commit", "pre-push"};

core::Result<std::string_view> PackedText(std::string_view path) {
  std::optional<std::string_view> bytes = packed::Find(path);
  // An empty file would be a build that lost the text, not a rule set of its own.
  if (!bytes || bytes->empty()) {
    return core::Error::New(fmt::format("open {}: file does not exist", path));
  }
  return *bytes;
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty() || dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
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

  const std::string agents_path = Join(project_dir, "AGENTS.md");
  struct stat st {};
  // Only a plain "does not exist" lets us write: the teacher's own rules are never replaced,
  // and an unreadable folder is not taken as an empty one.
  if (::lstat(agents_path.c_str(), &st) != 0 && errno == ENOENT) {
    if (core::Error err = core::WriteWholeFile(agents_path, rules, 0644)) {
      return core::Errorf("AGENTS.md 생성 실패: {}", err);
    }
  }

  const std::string hooks_dir = Join(project_dir, ".git/hooks");
  if (::stat(hooks_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  for (std::string_view name : kHookNames) {
    core::Result<std::string_view> hook = HookText(name);
    if (!hook) continue;
    // A hook that cannot be written leaves the project usable; the agent rules still apply.
    // Exactly 0755 even over an older hook: a stale non-executable hook would switch the check off.
    const std::string hook_path = Join(hooks_dir, name);
    if (!core::WriteWholeFile(hook_path, *hook, 0755)) (void)::chmod(hook_path.c_str(), 0755);
  }
  return {};
}

}  // namespace tavelund::harness
