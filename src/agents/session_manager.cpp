/*
 * Stores each conversation as lines of JSON in a file of its own and reads them back. An append
 * masks the message, stamps it, turns it into one line and only then opens the file, so the text
 * is masked before it reaches the disk. Appending and loading find the file through the same
 * helper, so a slug leads both to the same path, and both hold the same mutex from start to end.
 * That mutex orders threads sharing one manager, while the lock on the descriptor orders separate
 * processes.
 */
#include "agents/session_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "core/file_lock.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/time.h"
#include "harness/log_file.h"
#include "harness/mask_secret.h"

namespace tavelund::agents {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kAppendLockTimeout = std::chrono::seconds(10);

core::Result<fs::path> DefaultSessionsDir() {
  const fs::path base = core::LocalAppDataDir();
  if (base.empty()) {
    return core::Error::New("세션 디렉터리를 정할 수 없습니다: 사용자 데이터 폴더를 찾지 못했습니다");
  }
  fs::path dir = base / "TavelundEditor" / "sessions";
  if (core::Error err = harness::MakeLogFolder(dir)) return err;
  return dir;
}

SessionManager::SessionManager(fs::path sessions_dir) : sessions_dir_(std::move(sessions_dir)) {}

core::Result<fs::path> SessionManager::HistoryFile(std::string_view slug) const {
  const std::string name = TRY(harness::LogFileName(slug, kDefaultConversationFile));
  return sessions_dir_ / name;
}

core::Error SessionManager::AppendMessage(std::string_view slug, ChatMessage message) {
  std::lock_guard lock(mu_);
  message.Content = harness::MaskFindingsWithNotes(message.Content);
  // The proposed command is part of the line too, so its secrets are masked as well (without
  // notes: the content, which shows the command, already carries them).
  if (message.Proposal) {
    message.Proposal->Command = harness::MaskFindings(message.Proposal->Command).text;
    message.Proposal->Decision.Command =
        harness::MaskFindings(message.Proposal->Decision.Command).text;
    message.Proposal->Decision.Reason = harness::MaskFindings(message.Proposal->Decision.Reason).text;
  }
  if (message.Timestamp.empty()) {
    message.Timestamp = core::FormatRFC3339(std::chrono::system_clock::now());
  }
  const std::string line = json::Write(message) + "\n";

  core::Result<fs::path> history_file = HistoryFile(slug);
  if (!history_file) return history_file.error();
  const fs::path& file = *history_file;
  // O_APPEND puts each write at the current end even if another process has just grown the file.
  // O_CREAT makes the file but not its folder, so a missing folder fails here.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return core::PathError("open", file, errno);
  // A long reply takes several writes; another editor process appending to the same
  // conversation must not slip its line in between them.
  core::Error failure = core::LockWithin(fd, file, kAppendLockTimeout);
  // write may take fewer bytes than asked, so the loop goes on from the count reached. A failed
  // lock skips the loop but still reaches the close below.
  std::size_t written = 0;
  while (!failure && written < line.size()) {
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
  core::Result<fs::path> file = HistoryFile(slug);
  if (!file) return file.error();
  core::Result<std::string> content = core::ReadWholeFile(*file);
  if (!content) {
    if (core::IsNotExist(content.error())) return std::optional<std::vector<ChatMessage>>(std::vector<ChatMessage>{});
    return content.error();
  }
  std::optional<std::vector<ChatMessage>> messages;
  std::string_view rest = *content;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    const bool has_newline = end != std::string_view::npos;
    // The last line may lack a newline; stepping past it must then not remove one character more
    // than is left.
    if (!has_newline) end = rest.size();
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(has_newline ? end + 1 : end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    ChatMessage message;
    // A true result is a decoding error. The message is new in each round, so half-filled fields
    // are dropped with it.
    if (json::Read(line, message)) continue;
    // The list is created by the first good line, which leaves nullopt for a file without one.
    if (!messages) messages.emplace();
    messages->push_back(std::move(message));
  }
  return messages;
}

}  // namespace tavelund::agents
