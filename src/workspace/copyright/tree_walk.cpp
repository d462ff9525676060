/*
 * Walks a folder tree depth first on an explicit stack of open folders and hands each entry to a
 * visitor before entering it. WalkLexically checks and opens the root, lists it in full and pushes
 * it; the loop then takes the next name from the top folder, works out its kind, calls the visitor
 * and, for a folder that is not skipped, opens, lists and pushes the child. Children are opened
 * relative to their parent's descriptor, so each parent stays open until its subtree is done.
 * OpenRegularAt lets a visitor open a file through that same descriptor.
 */
#include "workspace/copyright/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/files.h"
#include "workspace/copyright/errors.h"

namespace tavelund::workspace::copyright {

namespace {

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

EntryKind KindOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  if (S_ISREG(mode)) return EntryKind::kRegular;
  if (S_ISLNK(mode)) return EntryKind::kSymlink;
  return EntryKind::kOther;
}

struct Listed {
  std::string name;
  unsigned char type;
};

// The names in the open folder `fd`, sorted; the descriptor stays open and usable.
core::Result<std::vector<Listed>> ListSorted(int fd, const std::string& path) {
  // closedir also closes the descriptor it reads from, so the listing runs on a duplicate. The two
  // share one read position: a second listing of `fd` would go on from the end of the first.
  const int dup_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (dup_fd < 0) return core::PathError("open", path, errno);
  DIR* dir = ::fdopendir(dup_fd);
  if (dir == nullptr) {
    const int err = errno;
    ::close(dup_fd);
    return core::PathError("open", path, err);
  }
  std::vector<Listed> names;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.push_back({std::string(name), entry->d_type});
  }
  // Saved before closedir, which may overwrite errno.
  const int err = errno;
  ::closedir(dir);
  if (err != 0) return core::PathError("readdirent", path, err);
  // Names are compared, not whole paths: folder "a" sorts before "a.txt", so "a/x" is visited
  // before "a.txt" although '.' is a smaller byte than '/'.
  std::sort(names.begin(), names.end(),
            [](const Listed& a, const Listed& b) { return a.name < b.name; });
  return names;
}

// Uses the type the listing supplied and asks the file system only when that is DT_UNKNOWN. A
// failed stat also returns kOther, so the caller must look at `err` before trusting the kind.
EntryKind KindOf(int dir_fd, const Listed& listed, const std::string& full, core::Error& err) {
  switch (listed.type) {
    case DT_DIR: return EntryKind::kDirectory;
    case DT_REG: return EntryKind::kRegular;
    case DT_LNK: return EntryKind::kSymlink;
    case DT_UNKNOWN: break;
    default: return EntryKind::kOther;
  }
  struct stat info {};
  if (::fstatat(dir_fd, listed.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    err = core::PathError("lstat", full, errno);
    return EntryKind::kOther;
  }
  return KindOfMode(info.st_mode);
}

// One folder being listed: its descriptor, its entries and where we are in them. Kept on an
// explicit stack, so a hostile, very deep tree costs descriptors (and fails cleanly when they
// run out) rather than the thread's stack.
struct Level {
  core::UniqueFd fd;
  std::string relative_prefix;  // "" for the root, else "a/b/"
  std::string full;
  std::vector<Listed> names;
  // Index of the next name to visit; equal to names.size() when the folder is finished.
  std::size_t next = 0;
};

}  // namespace

core::Error SymlinkArtifactError(std::string_view path) {
  return core::Error::Wrapping(fmt::format("{}: {}", ErrSymlinkArtifact.message(), path),
                               {ErrSymlinkArtifact});
}

core::Error UnsupportedArtifactError(std::string_view path) {
  return core::Error::Wrapping(fmt::format("{}: {}", ErrUnsupportedArtifact.message(), path),
                               {ErrUnsupportedArtifact});
}

core::Result<core::UniqueFd> OpenRegularAt(int dir_fd, const std::string& name, std::string_view full) {
  core::UniqueFd fd(
      ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) {
    if (errno == ELOOP) return SymlinkArtifactError(full);
    return core::PathError("open", std::string(full), errno);
  }
  // Asks the open descriptor rather than the name, so the answer is about the very file the caller
  // will read.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return core::PathError("stat", std::string(full), errno);
  if (!S_ISREG(info.st_mode)) return UnsupportedArtifactError(full);
  return fd;
}

core::Result<std::string> ReadAll(int fd, std::string_view full) {
  // Practically no limit: the longest string length less one, so that adding one to it still gives
  // a length a string can have.
  return core::ReadUpTo(fd, std::string().max_size() - 1, std::string(full));
}

core::Error WalkLexically(const std::string& root, const WalkVisitor& visit) {
  // c_str() would end at the NUL, and the walk would run on a shorter path than the one given.
  if (HasNul(root)) return core::PathError("open", root, EINVAL);
  struct stat info {};
  if (::lstat(root.c_str(), &info) != 0) return core::PathError("lstat", root, errno);
  switch (KindOfMode(info.st_mode)) {
    case EntryKind::kSymlink: return SymlinkArtifactError(root);
    case EntryKind::kDirectory: break;
    default: return UnsupportedArtifactError(root);
  }
  core::UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root_fd.valid()) return core::PathError("open", root, errno);

  // Entries are named "<root>/<relative>" however the root was spelled.
  std::string display = root;
  while (display.size() > 1 && display.back() == '/') display.pop_back();
  std::vector<Level> stack;
  {
    std::vector<Listed> names = TRY(ListSorted(root_fd.get(), root));
    // For the root "/" the prefix becomes empty, so its entries read "/etc" and not "//etc";
    // "proj//" has been cut to "proj" and gives "proj/src".
    stack.push_back({std::move(root_fd), "", display == "/" ? "" : display, std::move(names), 0});
  }
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.names.size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before a child is pushed, so the parent resumes at the following name
    // once the child is popped.
    const Listed& listed = level.names[level.next++];
    WalkEntry entry;
    entry.relative = level.relative_prefix + listed.name;
    entry.full = level.full + "/" + listed.name;
    entry.name = listed.name;
    entry.dir_fd = level.fd.get();
    core::Error kind_err;
    entry.kind = KindOf(level.fd.get(), listed, entry.full, kind_err);
    if (kind_err) return kind_err;
    // A visitor's error leaves the walk here, before the folder is opened.
    const WalkStep step = TRY(visit(entry));
    if (entry.kind != EntryKind::kDirectory || step == WalkStep::kSkip) continue;

    core::UniqueFd child(::openat(level.fd.get(), listed.name.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child.valid()) {
      // Swapped for a link since it was listed: refused as a link found in the listing is.
      if (errno == ELOOP) return SymlinkArtifactError(entry.full);
      return core::PathError("open", entry.full, errno);
    }
    std::vector<Listed> names = TRY(ListSorted(child.get(), entry.full));
    // `level` may dangle once the stack grows.
    stack.push_back({std::move(child), entry.relative + "/", entry.full, std::move(names), 0});
  }
  return {};
}

}  // namespace tavelund::workspace::copyright
