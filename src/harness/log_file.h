// Naming and placing the per-user JSON Lines logs kept per project: the audit logs and the chat
// histories. Both name a file after a slug, so both must agree on what a slug becomes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace tavelund::harness {

// The log name of `slug`: its last non-empty path element ("/" and "\" both separate), or
// `fallback` when there is none or it is ".". A slug with folders therefore cannot leave the
// log folder: ".." stays a plain name inside it.
std::string LogName(std::string_view slug, std::string_view fallback);

// "<LogName>.jsonl". Refuses a slug holding a NUL (the system calls would cut the name there and
// write to another conversation's file): "로그 이름에 NUL 문자가 들어 있어 받을 수 없습니다"
// wrapping ErrNulInInput.
core::Result<std::string> LogFileName(std::string_view slug, std::string_view fallback);

// Creates `dir` and its missing parents with mode 0755 whatever the process's umask, so other
// local tools (a backup, the teacher's file manager) can read the logs as they can elsewhere.
// Folders that already exist keep their mode.
core::Error MakeLogFolder(const std::filesystem::path& dir);

}  // namespace tavelund::harness
