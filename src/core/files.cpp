/*
 * Reads, writes and creates files through raw descriptors and turns errno into errors built by
 * PathError. Functions that open or create a path refuse a NUL first, then leave the bytes to
 * descriptor-level loops that retry interrupted calls and continue after short ones.
 * WriteFileAtomic and RemoveAtomicWriteLeftovers share one pattern for temporary names, so a
 * change to it must be made in both. ReadInWindows keeps one buffer per thread between calls.
 */
#include "core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/strings.h"
#include "core/unique_fd.h"

namespace tavelund::core {

namespace fs = std::filesystem;

Error PathError(std::string_view op, const fs::path& path, int err) {
  return Error::WithDetail(fmt::format("{} {}: {}", op, path.string(), ToLowerAscii(std::strerror(err))),
                           PathErrorDetail{err});
}

bool IsNotExist(const Error& err) {
  // As searches the causes too, so a missing file is still recognised after its error has been
  // wrapped.
  const auto* detail = As<PathErrorDetail>(err);
  return detail && detail->err == ENOENT;
}

namespace {

constexpr std::string_view kTempInfix = ".tmp-";

bool HasNul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

// The path as an error message may print it: a NUL shows as "\0".
fs::path Printable(const fs::path& path) {
  std::string text = path.native();
  // The search resumes two characters on, because the single NUL has become a backslash and a
  // digit.
  for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at + 2)) {
    text.replace(at, 1, "\\0");
  }
  return text;
}

Error NulPathError(std::string_view op, const fs::path& path) { return PathError(op, Printable(path), EINVAL); }

}  // namespace

Error WriteAllTo(int fd, std::string_view bytes, const fs::path& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("write", path, errno);
    }
    // If 4 of 10 bytes went out, the next turn offers the remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Error ReadUpToInto(int fd, std::size_t limit, const fs::path& path, std::string& out) {
  out.clear();
  // Sized from the file's own claim only as far as the limit allows: a sparse or lying file must
  // not make us ask for its whole claimed size up front.
  constexpr std::size_t kFirstStep = 64 * 1024;
  constexpr std::size_t kMaxHint = 64u << 20;
  std::size_t step = kFirstStep;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    // The extra byte lets the end be seen without growing the buffer: a 1 MiB file gives a step of
    // 1048577, the first read can fill 1048576 of it, and the next still has one byte of room in
    // which to get 0.
    step = std::max(step, std::min({static_cast<std::size_t>(info.st_size), limit, kMaxHint}) + 1);
  }
  std::size_t filled = 0;
  while (filled <= limit) {
    if (out.size() == filled) {
      // Without a useful size the buffer doubles, from 64 KiB to 128 KiB to 256 KiB. The cap is
      // one byte past the limit, so that a result longer than the limit can show it was passed;
      // with a limit of 100 the first room is 101.
      const std::size_t room = std::min(std::max(step, filled), limit + 1 - filled);
      out.resize(filled + room);
    }
    const ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.clear();
      return PathError("read", path, errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  out.resize(filled);
  return {};
}

Result<std::string> ReadUpTo(int fd, std::size_t limit, const fs::path& path) {
  std::string content;
  if (Error err = ReadUpToInto(fd, limit, path, content)) return err;
  return content;
}

namespace {

// Fills `buffer[filled, end)` from `fd`; the new fill level, or the read error.
Result<std::size_t> FillFrom(int fd, const fs::path& path, std::string& buffer, std::size_t filled) {
  // A short read is not the end of the file, only a read of 0 is. ReadInWindows depends on this,
  // since it takes a buffer that is not full as the end.
  while (filled < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("read", path, errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

}  // namespace

Error ReadInWindows(int fd, const fs::path& path, const WindowShape& shape, const WindowVisitor& visit) {
  const std::size_t window = std::max<std::size_t>(shape.window, 2);
  // With a window of at least 2 and an overlap of at most half of it, the next window starts at
  // least one byte further on. Otherwise the whole buffer could be carried over and the loop would
  // never advance.
  const std::size_t overlap = std::min(shape.overlap, window / 2);
  // The views given to `visit` point into this buffer, so they hold only during the call, and a
  // visitor must not start another ReadInWindows on the same thread.
  thread_local std::string buffer;
  buffer.resize(window);
  std::size_t kept = 0;  // bytes at the front carried over from the previous window
  for (;;) {
    Result<std::size_t> filled = FillFrom(fd, path, buffer, kept);
    if (!filled) return filled.error();
    const std::string_view bytes(buffer.data(), *filled);
    if (*filled < window) {  // the file ended inside this window
      // A file that ends exactly with a window gets here one turn later: 10 bytes without a line
      // feed, window 10 and overlap 4, are shown whole first, then the 4 repeated bytes arrive as
      // the last window.
      visit(bytes, true);
      return {};
    }
    // Cut after the last line feed when that shows at least one byte not shown before;
    // otherwise the line is longer than a window and is cut with an overlap.
    const std::size_t newline = bytes.rfind('\n');
    std::size_t cut = window;
    std::size_t next = window - overlap;  // where the next window starts inside this one
    if (newline != std::string_view::npos && newline + 1 > kept) {
      cut = newline + 1;
      next = cut;
    }
    if (!visit(bytes.substr(0, cut), false)) return {};
    // With a window of 10 and the last line feed at index 2, `next` is 3 and 7 bytes stay; with no
    // line feed and an overlap of 4, `next` is 6 and 4 stay. The two ranges can overlap, hence
    // memmove.
    kept = *filled - next;
    std::memmove(buffer.data(), buffer.data() + next, kept);
  }
}

Result<std::string> ReadWholeFile(const fs::path& path) {
  if (HasNul(path)) return NulPathError("open", path);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return PathError("open", path, errno);
  // One below the maximum, because ReadUpToInto sizes its buffer up to the limit plus one.
  return ReadUpTo(fd.get(), std::string().max_size() - 1, path);
}

Error WriteWholeFile(const fs::path& path, std::string_view bytes, mode_t mode) {
  if (HasNul(path)) return NulPathError("open", path);
  // O_TRUNC drops the old content at once, so a failure after this leaves a partial file; use
  // WriteFileAtomic where the old content must survive.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!fd.valid()) return PathError("open", path, errno);
  if (Error err = WriteAllTo(fd.get(), bytes, path)) return err;
  if (fd.Close() != 0) return PathError("close", path, errno);
  return {};
}

Error CreateNewFile(const fs::path& path, std::string_view bytes, mode_t mode) {
  if (HasNul(path)) return NulPathError("open", path);
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd.valid()) return PathError("open", path, errno);
  if (Error err = WriteAllTo(fd.get(), bytes, path)) return err;
  if (fd.Close() != 0) return PathError("close", path, errno);
  return {};
}

Error WriteFileAtomic(const fs::path& path, std::string_view bytes, mode_t mode) {
  if (HasNul(path)) return NulPathError("open", path);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // The temporary file sits in the target's own folder because rename cannot cross file systems.
  std::string temp =
      (folder / ("." + path.filename().string() + std::string(kTempInfix) + "XXXXXX")).string();
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return PathError("open", temp, errno);
  // The error is built from errno before this body runs, so the unlink cannot change the reported
  // reason.
  const auto fail = [&](Error err) {
    ::unlink(temp.c_str());
    return err;
  };
  // mkostemp creates the file with mode 0600, and fchmod sets `mode` exactly, without the umask.
  if (::fchmod(fd.get(), mode) != 0) return fail(PathError("chmod", temp, errno));
  if (Error err = WriteAllTo(fd.get(), bytes, temp)) return fail(err);
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete content.
  if (::fsync(fd.get()) != 0) return fail(PathError("sync", temp, errno));
  if (fd.Close() != 0) return fail(PathError("close", temp, errno));
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(PathError("rename", temp, errno));
  // Make the rename itself durable; failing to sync the folder loses nothing already written.
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  return {};
}

Error RemoveAtomicWriteLeftovers(const fs::path& path) {
  if (HasNul(path)) return NulPathError("open", path);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string prefix = "." + path.filename().string() + std::string(kTempInfix);
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return errno == ENOENT ? Error() : PathError("open", folder, errno);
  DIR* listing = ::fdopendir(dir.get());
  if (listing == nullptr) return PathError("open", folder, errno);
  dir.Release();  // closedir closes it
  // Names are gathered first, because what readdir returns is unspecified for entries removed
  // during the listing.
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(prefix)) leftovers.emplace_back(name);
  }
  Error first;
  for (const std::string& name : leftovers) {
    // A failure does not stop the loop: the other leftovers are still tried and the first error is
    // reported.
    if (::unlinkat(::dirfd(listing), name.c_str(), 0) != 0 && errno != ENOENT && !first) {
      first = PathError("remove", folder / name, errno);
    }
  }
  ::closedir(listing);
  return first;
}

Error MakeDirs(const fs::path& path, mode_t mode) {
  if (HasNul(path)) return NulPathError("mkdir", path);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return PathError("mkdir", path, ENOTDIR);
  }
  const fs::path parent = path.parent_path();
  // For /a/b/c with only /a present, the calls recurse up to /a, then make /a/b and /a/b/c on the
  // way back. The root is its own parent and a bare relative name has an empty one, so both end
  // the recursion.
  if (!parent.empty() && parent != path) {
    if (Error err = MakeDirs(parent, mode)) return err;
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    const int err = errno;
    // Someone else may have made it in the meantime; that is success.
    if (err == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return PathError("mkdir", path, err);
  }
  return {};
}

}  // namespace tavelund::core
