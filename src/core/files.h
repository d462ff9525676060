// File-system helpers whose failures read like the system's own messages
// ("open /a/b: no such file or directory"), so callers can pass them on unchanged.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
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

// Every function taking a path refuses one holding a NUL byte with EINVAL ("... invalid
// argument"): the system calls would stop at the NUL and act on a different, shorter path.

Result<std::string> ReadWholeFile(const std::filesystem::path& path);

// Reads from `fd` until its end or until more than `limit` bytes have arrived, whichever comes
// first, so a file that grows (or a device that never ends) costs at most `limit` + 1 bytes. A
// result longer than `limit` means the limit was passed. `path` names the file in errors. The
// bytes are read straight into the result, never through a second buffer.
Result<std::string> ReadUpTo(int fd, std::size_t limit, const std::filesystem::path& path);

// ReadUpTo into `out`, replacing its content but keeping its capacity, so a caller reading many
// files through one buffer does not fault in fresh pages for each.
Error ReadUpToInto(int fd, std::size_t limit, const std::filesystem::path& path, std::string& out);

// How ReadInWindows cuts a file: windows of at most `window` bytes, ending after a line feed
// whenever one lies in the window, so every line shorter than `window` arrives whole. A longer
// line is cut, and the next window repeats the last `overlap` bytes before the cut, so a match
// shorter than `overlap` that straddles the cut is still seen whole in one window.
struct WindowShape {
  std::size_t window = 4u << 20;
  std::size_t overlap = 4u << 10;
};

// Called with each window in file order; `last` is true for the window that ends the file (it
// may be empty for an empty file). Returning false stops the reading early.
using WindowVisitor = std::function<bool(std::string_view window, bool last)>;

// Reads `fd` from its current offset to its end through one buffer the calling thread reuses,
// handing `visit` the windows WindowShape describes: memory stays at one window whatever the
// file's size. Errors: "read <path>: <reason>".
Error ReadInWindows(int fd, const std::filesystem::path& path, const WindowShape& shape,
                    const WindowVisitor& visit);

// Writes all of `bytes` to `fd`, going on after short writes and interruptions.
Error WriteAllTo(int fd, std::string_view bytes, const std::filesystem::path& path);

// Creates or truncates `path` and writes `bytes` (mode `mode` for a new file).
Error WriteWholeFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

// Writes `bytes` to a temporary file beside `path`, flushes it to disk and renames it over
// `path`, so a crash or a full disk leaves either the old content or the new one, never a mix.
Error WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

// Removes the temporary files WriteFileAtomic leaves beside `path` when a process dies between
// writing and renaming. Only call it while no other writer of `path` can be at work (under the
// file's lock). A missing folder is success.
Error RemoveAtomicWriteLeftovers(const std::filesystem::path& path);

// Creates `path` holding `bytes` only when nothing exists there yet (a link included): EEXIST
// ("open ...: file exists") otherwise, so a racing writer's file is never replaced.
Error CreateNewFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

// Creates `path` and every missing parent; an existing folder is success.
Error MakeDirs(const std::filesystem::path& path, mode_t mode = 0755);

}  // namespace tavelund::core
