// Reading, writing and creating files inside a project. Every path is relative to the project
// root (or absolute inside it) and confined to the root before anything is touched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace tavelund::workspace {

inline constexpr std::int64_t kMaxReadFileBytes = 5 * 1024 * 1024;

// The file's bytes, unchanged. Errors: "safepath violation: %w", the file system's error,
// ErrIsDirectory, ErrFileTooLarge (above 5 MiB).
core::Result<std::string> ReadFile(std::string_view root, std::string_view rel_path);

// Creates missing parent folders, then creates or truncates the file.
// Errors: "safepath violation: %w", the file system's error.
core::Error WriteFile(std::string_view root, std::string_view rel_path, std::string_view content);

// Creates an empty file that must not exist yet (parents are created).
// Errors: "safepath violation: %w", ErrFileExists, the file system's error.
core::Error CreateFile(std::string_view root, std::string_view rel_path);

// Creates the folder with its parents; an existing folder is success.
// Errors: "safepath violation: %w", the file system's error (for example a file of that name).
core::Error CreateFolder(std::string_view root, std::string_view rel_path);

}  // namespace tavelund::workspace
