#include "agents/session_manager.h"

#include <fcntl.h>
#include <re2/re2.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>

#include "core/files.h"
#include "core/paths.h"
#include "core/time.h"
#include "harness/secret_scanner.h"

namespace tavelund::agents {

namespace {

namespace fs = std::filesystem;

// The compiled scanner rule named `rule_name`, or nullptr.
const RE2* RuleRegexp(std::string_view rule_name) {
  static const auto* compiled = [] {
    auto* map = new std::map<std::string, std::unique_ptr<RE2>, std::less<>>();
    for (const harness::ScanRule& rule : harness::ScanRules()) {
      (*map)[rule.name] = std::make_unique<RE2>(rule.pattern, RE2::Quiet);
    }
    return map;
  }();
  auto found = compiled->find(rule_name);
  return found == compiled->end() ? nullptr : found->second.get();
}

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string masked;
};

// Where each finding's match lies in `text`: the finding gives its line and start column; the
// end comes from matching the finding's rule again at that place, with the text around it as
// context for \b.
std::vector<Span> FindSpans(std::string_view text,
                            const std::vector<harness::SecretFinding>& findings) {
  std::vector<std::size_t> line_starts = {0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') line_starts.push_back(i + 1);
  }
  std::vector<Span> spans;
  for (const harness::SecretFinding& finding : findings) {
    if (finding.Line < 1 || static_cast<std::size_t>(finding.Line) > line_starts.size()) continue;
    const std::size_t line_start = line_starts[finding.Line - 1];
    std::size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    const std::size_t begin = line_start + static_cast<std::size_t>(finding.Column - 1);
    const RE2* rule = RuleRegexp(finding.RuleName);
    if (rule == nullptr || begin > line_end) continue;
    const std::string_view line = text.substr(line_start, line_end - line_start);
    re2::StringPiece match;
    if (!rule->Match(re2::StringPiece(line.data(), line.size()), begin - line_start, line.size(),
                     RE2::ANCHOR_START, &match, 1)) {
      continue;
    }
    spans.push_back({begin, begin + match.size(), finding.Masked});
  }
  return spans;
}

}  // namespace

MaskedText MaskSecrets(std::string_view text) {
  const std::vector<harness::SecretFinding> findings = harness::ScanContent(text);
  MaskedText result{.text = std::string(text)};
  if (findings.empty()) return result;
  for (const harness::SecretFinding& finding : findings) result.masked.push_back(finding.Masked);

  std::vector<Span> spans = FindSpans(text, findings);
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Span& a, const Span& b) { return a.begin < b.begin; });
  // Overlapping matches of different rules become one span, shown by the first one's mask.
  std::vector<Span> merged;
  for (Span& span : spans) {
    if (!merged.empty() && span.begin < merged.back().end) {
      merged.back().end = std::max(merged.back().end, span.end);
    } else {
      merged.push_back(std::move(span));
    }
  }
  for (auto it = merged.rbegin(); it != merged.rend(); ++it) {
    result.text.replace(it->begin, it->end - it->begin, it->masked);
  }
  return result;
}

std::string HistoryFileName(std::string_view slug) {
  while (!slug.empty() && (slug.back() == '/' || slug.back() == '\\')) slug.remove_suffix(1);
  const std::size_t cut = slug.find_last_of("/\\");
  std::string_view base = cut == std::string_view::npos ? slug : slug.substr(cut + 1);
  if (base.empty() || base == ".") base = "default";
  return std::string(base) + ".jsonl";
}

core::Result<fs::path> DefaultSessionsDir() {
  const fs::path base = core::LocalAppDataDir();
  if (base.empty()) {
    return core::Error::New("세션 디렉터리를 정할 수 없습니다: 사용자 데이터 폴더를 찾지 못했습니다");
  }
  fs::path dir = base / "TavelundEditor" / "sessions";
  if (core::Error err = core::MakeDirs(dir, 0755)) return err;
  return dir;
}

SessionManager::SessionManager(fs::path sessions_dir) : sessions_dir_(std::move(sessions_dir)) {}

fs::path SessionManager::HistoryFile(std::string_view slug) const {
  return sessions_dir_ / HistoryFileName(slug);
}

core::Error SessionManager::AppendMessage(std::string_view slug, ChatMessage message) {
  std::lock_guard lock(mu_);
  MaskedText masked = MaskSecrets(message.Content);
  message.Content = std::move(masked.text);
  for (const std::string& form : masked.masked) {
    message.Content += " [비밀 감지: " + form + "]";
  }
  // The proposed command is part of the line too, so its secrets are masked as well (without
  // notes: the content, which shows the command, already carries them).
  if (message.Proposal) {
    message.Proposal->Command = MaskSecrets(message.Proposal->Command).text;
    message.Proposal->Decision.Command = MaskSecrets(message.Proposal->Decision.Command).text;
  }
  if (message.Timestamp.empty()) {
    message.Timestamp = core::FormatRFC3339(std::chrono::system_clock::now());
  }
  const std::string line = json::Write(message) + "\n";

  const fs::path file = HistoryFile(slug);
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return core::PathError("open", file, errno);
  std::size_t written = 0;
  core::Error failure;
  while (written < line.size()) {
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = core::PathError("write", file, errno);
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && !failure) failure = core::PathError("close", file, errno);
  return failure;
}

core::Result<std::optional<std::vector<ChatMessage>>> SessionManager::LoadHistory(
    std::string_view slug) {
  std::lock_guard lock(mu_);
  const fs::path file = HistoryFile(slug);
  core::Result<std::string> content = core::ReadWholeFile(file);
  if (!content) {
    if (core::IsNotExist(content.error())) return std::optional<std::vector<ChatMessage>>(std::vector<ChatMessage>{});
    return content.error();
  }
  std::optional<std::vector<ChatMessage>> messages;
  std::string_view rest = *content;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    const bool has_newline = end != std::string_view::npos;
    if (!has_newline) end = rest.size();
    std::string_view line = rest.substr(0, end);
    if (line.size() > kMaxHistoryLine) break;  // the reader stops here, silently
    rest.remove_prefix(has_newline ? end + 1 : end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    ChatMessage message;
    if (json::Read(line, message)) continue;
    if (!messages) messages.emplace();
    messages->push_back(std::move(message));
  }
  return messages;
}

}  // namespace tavelund::agents
