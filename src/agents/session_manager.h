// Chat histories: one JSON Lines file per conversation in the per-user sessions
// folder, appended to under one lock, never holding a detected secret in clear.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agents/types.h"
#include "core/result.h"

namespace tavelund::agents {

// The history of a slug that names no conversation of its own.
inline constexpr std::string_view kDefaultConversationFile = "default";

class SessionManager {
 public:
  explicit SessionManager(std::filesystem::path sessions_dir);

  // Masks every secret ScanContent finds in the content (harness::MaskFindingsWithNotes: one
  // " [비밀 감지: <masked>]" note per finding) and in the proposed command, which is part of the
  // same line, stamps a missing timestamp and appends the message as one JSON line (file created
  // with mode 0644). A slug holding a NUL, open and write failures are returned.
  core::Error AppendMessage(std::string_view slug, ChatMessage message);

  // The conversation's messages in file order: an empty list when the file does not exist,
  // nullopt (JSON null) when it exists without any usable line. Undecodable lines are skipped;
  // lines of any length are read. A slug holding a NUL is refused.
  core::Result<std::optional<std::vector<ChatMessage>>> LoadHistory(std::string_view slug);

  const std::filesystem::path& sessions_dir() const { return sessions_dir_; }

 private:
  core::Result<std::filesystem::path> HistoryFile(std::string_view slug) const;

  const std::filesystem::path sessions_dir_;
  std::mutex mu_;
};

// <local app data>/TavelundEditor/sessions, created with mode 0755 whatever the umask. Fails
// when no local application-data folder is known or the folder cannot be made.
core::Result<std::filesystem::path> DefaultSessionsDir();

}  // namespace tavelund::agents
