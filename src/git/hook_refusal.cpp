#include "git/hook_refusal.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <regex>

#include "core/strings.h"
#include "git/errors.h"
#include "git/run_git.h"
#include "harness/mask_secret.h"

namespace tavelund::git {

namespace {

// The line the harness hook prints before the lines it refuses.
constexpr std::string_view kHookErrorLine = "[Editor Harness] ERROR:";

struct RefusedKind {
  std::string_view code;
  std::string_view words;       // how the teacher knows it, with its subject particle
  std::string_view git_search;  // the hook's own pattern, for git diff -G
  std::string_view masked;      // how the hook shows a hit it masked
};

constexpr std::array<RefusedKind, 3> kKinds{{
    {kRefusedApiKey, "AI 서비스 API 키", "sk-[A-Za-z0-9_-]{20,}", R"(sk-\*\*\*\*)"},
    {kRefusedAwsKey, "AWS 액세스 키", "AKIA[A-Z0-9]{16}", R"(AKIA\*\*\*\*)"},
    {kRefusedResidentNumber, "주민등록번호", "[0-9]{6}-[1-4][0-9]{6}", R"([0-9]{6}-\*{7})"},
}};

const RefusedKind* KindOf(std::string_view code) {
  for (const RefusedKind& kind : kKinds) {
    if (kind.code == code) return &kind;
  }
  return nullptr;
}

// git's standard error inside a runGitCmd failure: "git <args> 실패: <run error> (<stderr>)".
// The arguments hold the teacher's commit message, so the words are looked for after them only.
std::string_view GitWordsIn(std::string_view failure, std::string_view message) {
  const std::string prefix = fmt::format("git commit -m {} 실패: ", message);
  if (!failure.starts_with(prefix)) return {};
  failure.remove_prefix(prefix.size());
  const std::size_t open = failure.find(" (");
  if (open == std::string_view::npos || !failure.ends_with(")")) return {};
  return failure.substr(open + 2, failure.size() - open - 3);
}

// Files whose staged change holds `kind`, as git names them.
std::vector<std::string> FilesHolding(const core::Context& ctx, std::string_view dir,
                                      const RefusedKind& kind) {
  core::Result<std::string> listed = runGitCmd(
      ctx, dir, {"diff", "--cached", "--name-only", "-G" + std::string(kind.git_search)});
  std::vector<std::string> files;
  if (!listed) return files;
  std::string_view rest = *listed;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = core::TrimSpace(rest.substr(0, end));
    if (!line.empty()) files.emplace_back(line);
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return files;
}

}  // namespace

std::optional<std::vector<std::string>> ReadHookRefusal(std::string_view hook_words) {
  const std::size_t at = hook_words.find(kHookErrorLine);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string after(hook_words.substr(at + kHookErrorLine.size()));
  std::vector<std::string> kinds;
  for (const RefusedKind& kind : kKinds) {
    if (std::regex_search(after, std::regex(std::string(kind.masked)))) {
      kinds.emplace_back(kind.code);
    }
  }
  return kinds;
}

std::string HookRefusalMessage(const std::vector<std::string>& kinds,
                               const std::vector<std::string>& files) {
  std::vector<std::string_view> named;
  for (const std::string& code : kinds) {
    if (const RefusedKind* kind = KindOf(code)) named.push_back(kind->words);
  }
  // Every name ends in a vowel, so one particle serves them all.
  const std::string what =
      named.empty() ? std::string("비밀 키나 개인정보로 보이는 값이")
                    : fmt::format("{}{}", fmt::join(named, ", "), "가");
  const std::string where =
      files.empty() ? std::string() : fmt::format(" (파일: {})", fmt::join(files, ", "));
  const bool has_key = named.empty() || std::ranges::any_of(kinds, [](const std::string& code) {
                         return code != kRefusedResidentNumber;
                       });
  return fmt::format(
      "커밋하지 않았습니다. 이번에 바꾼 내용에 {} 들어 있어 프로젝트의 커밋 검사(pre-commit 훅)가 "
      "막았습니다{}. 그 줄을 지우고 저장한 뒤 다시 커밋하세요.{}",
      what, where,
      has_key ? " 키는 코드에 적지 말고 환경 변수에 두세요. 이미 다른 곳에 올린 키라면 폐기하고 "
                "새로 발급받으세요."
              : " 학생이나 교사의 주민등록번호는 프로젝트에 남기지 마세요.");
}

std::optional<core::Error> ExplainHookRefusal(const core::Context& ctx, std::string_view dir,
                                              std::string_view message,
                                              const core::Error& commit_error) {
  const std::string_view words = GitWordsIn(commit_error.message(), message);
  std::optional<std::vector<std::string>> kinds = ReadHookRefusal(words);
  if (!kinds) return std::nullopt;
  std::vector<std::string> files;
  for (const std::string& code : *kinds) {
    for (std::string& file : FilesHolding(ctx, dir, *KindOf(code))) {
      if (std::ranges::find(files, file) == files.end()) files.push_back(std::move(file));
    }
  }
  // The hook masks what it shows; a hook the teacher edited might not, and these words reach
  // the screen.
  const std::string shown = harness::MaskFindings(words).text;
  return core::Error::WithDetail(
      HookRefusalMessage(*kinds, files),
      GitWords{.output = fmt::format("$ git commit -m {}\n{}", message, shown)},
      {ErrCommitHookRefused, commit_error});
}

}  // namespace tavelund::git
