// File-system helpers whose failures read like the system's own messages
// ("open /a/b: no such file or directory"), so callers can pass them on unchanged.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/result.h"

namespace tavelund::core {

// "<op> <path>: <reason>", carrying the errno value as detail (As<PathErrorDetail>).
struct PathErrorDetail {
  int err = 0;
};
Error PathError(std::string_view op, const std::filesystem::path& path, int err);
// Whether `err` is a PathError for a missing file or folder.
bool IsNotExist(const Error& err);

Result<std::string> ReadWholeFile(const std::filesystem::path& path);

// Creates or truncates `path` and writes `bytes` (mode `mode` for a new file).
Error WriteWholeFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

// Writes `bytes` to a temporary file beside `path`, flushes it to disk and renames it over
// `path`, so a crash or a full disk leaves either the old content or the new one, never a mix.
Error WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

// Creates `path` and every missing parent; an existing folder is success.
Error MakeDirs(const std::filesystem::path& path, mode_t mode = 0755);

}  // namespace tavelund::core
