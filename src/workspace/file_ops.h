// Reading, writing and creating files inside a project. Every path is relative to the project
// root (or absolute inside it) and confined to the root before anything is touched, on paper
// (EnsureUnderRoot) and on disk: a symbolic link that leads out of the root is refused too, and
// only regular files are read or written.
//
// A refusal reads "safepath violation: <reason>" and stays testable as harness::ErrOutsideRoot
// (a NUL in the root or the path as harness::ErrPathHasNul as well).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace tavelund::workspace {

inline constexpr std::int64_t kMaxReadFileBytes = 5 * 1024 * 1024;

// The file's bytes, unchanged. Errors: "safepath violation: %w", the file system's error,
// ErrIsDirectory, ErrNotRegularFile (a FIFO or device: never waited on or read),
// ErrFileTooLarge (above 5 MiB, counted on the bytes read, not only the size first seen).
core::Result<std::string> ReadFile(std::string_view root, std::string_view rel_path);

// Creates missing parent folders, then creates or truncates the file (a new file gets 0644).
// Errors: "safepath violation: %w", ErrNotRegularFile, the file system's error.
core::Error WriteFile(std::string_view root, std::string_view rel_path, std::string_view content);

// Creates an empty file that must not exist yet (parents are created).
// Errors: "safepath violation: %w", ErrFileExists, the file system's error.
core::Error CreateFile(std::string_view root, std::string_view rel_path);

// Creates the folder with its parents; an existing folder is success.
// Errors: "safepath violation: %w", the file system's error (for example a file of that name).
core::Error CreateFolder(std::string_view root, std::string_view rel_path);

}  // namespace tavelund::workspace
