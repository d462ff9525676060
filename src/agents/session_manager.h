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

// Longest history line read back (bytes before its line feed); reading stops at a longer one.
inline constexpr std::size_t kMaxHistoryLine = 65535;

class SessionManager {
 public:
  explicit SessionManager(std::filesystem::path sessions_dir);

  // Masks every secret ScanContent finds in the content (and in the proposed command, which is
  // part of the same line), appends one " [비밀 감지: <masked>]" note per finding, stamps a missing timestamp
  // and appends the message as one JSON line (file created with mode 0644). Open and write
  // failures are returned.
  core::Error AppendMessage(std::string_view slug, ChatMessage message);

  // The conversation's messages in file order: an empty list when the file does not exist,
  // nullopt (JSON null) when it exists without any usable line. Undecodable lines are skipped;
  // a line longer than kMaxHistoryLine ends the reading.
  core::Result<std::optional<std::vector<ChatMessage>>> LoadHistory(std::string_view slug);

  const std::filesystem::path& sessions_dir() const { return sessions_dir_; }

 private:
  std::filesystem::path HistoryFile(std::string_view slug) const;

  const std::filesystem::path sessions_dir_;
  std::mutex mu_;
};

// <local app data>/TavelundEditor/sessions, created with mode 0755. Fails when no local
// application-data folder is known or the folder cannot be made.
core::Result<std::filesystem::path> DefaultSessionsDir();

// The history file name of `slug`: its last path element ("/" or "\" separate), "default" when
// that is empty or ".", and ".jsonl".
std::string HistoryFileName(std::string_view slug);

// `text` with every finding of ScanContent replaced by its masked form, and the list of findings'
// masked forms in the scanner's order.
struct MaskedText {
  std::string text;
  std::vector<std::string> masked;
};
MaskedText MaskSecrets(std::string_view text);

}  // namespace tavelund::agents
