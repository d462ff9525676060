// Writing project files with the modes projects use: folders 0755, data files 0644, hooks 0755.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/error.h"

namespace tavelund::harness {

enum class ModeRule {
  kUmask,  // `mode` filtered by the umask for a new file; an existing file keeps its mode
  kExact,  // `mode` exactly, also for a file that already existed (executable hooks)
};

// Creates `dir` and its missing parents with mode 0755. Succeeds when it already is a folder.
// Errors: "mkdir PATH: <reason>".
core::Error MakeDirs(const std::string& dir);

// Writes `bytes` to `path`, replacing any existing contents. Errors: "open PATH: <reason>",
// "write PATH: <reason>", "chmod PATH: <reason>".
core::Error WriteFileBytes(const std::string& path, std::string_view bytes, mode_t mode,
                           ModeRule rule = ModeRule::kUmask);

}  // namespace tavelund::harness
