/*
 * Carries out file operations beneath an open descriptor of the root folder. Locate checks a
 * target lexically and yields a RootedPath; the operations then use its relative form for the
 * system calls and its absolute form for error texts. Opening and creating go through the beneath
 * functions with the stored resolver, while replacing and removing single entries first open the
 * parent folder and then act on the last name inside it. The descriptor stays open for the life of
 * the RootedFolder, so later calls work on the folder that was opened even if its path is renamed
 * meanwhile.
 */
#include "harness/safe_path_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "core/files.h"
#include "harness/errors.h"
#include "harness/lexical_path.h"
#include "harness/safe_path.h"

namespace tavelund::harness {

namespace {

// A -errno from the beneath functions as an error value: a way out of the root is the harness's
// refusal, anything else reads like the system's own message.
core::Error Failure(std::string_view op, const std::string& absolute, int negative_errno) {
  if (negative_errno == -EXDEV) return ErrOutsideRoot;
  // The beneath functions return negative errno values, so the sign is turned back: -ENOENT is
  // reported as ENOENT.
  return core::PathError(op, absolute, -negative_errno);
}

// "a/b/c.txt" gives "a/b"; "c.txt" has no slash and gives ".", the root itself.
std::string ParentOf(const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string::npos ? "." : relative.substr(0, slash);
}

std::string TemporaryName(std::string_view name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string suffix(8, 'x');
  // sizeof counts the terminating NUL of the literal, hence the minus one: 36 characters to pick
  // from. "plan.md" may become ".plan.md.tmp-k3x9a0bq".
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  return "." + std::string(name) + ".tmp-" + suffix;
}

}  // namespace

core::Result<RootedFolder> RootedFolder::Open(std::string_view root, core::BeneathResolver resolver) {
  // With "." as the target the result is the root itself, made absolute and cleaned; an empty root
  // or one holding a NUL is refused by the same call.
  std::string absolute = TRY(EnsureUnderRoot(root, "."));
  core::UniqueFd fd(::open(absolute.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return core::PathError("open", absolute, errno);
  return RootedFolder(std::move(absolute), std::move(fd), resolver);
}

core::Result<RootedFolder> RootedFolder::OpenOrCreate(std::string_view root,
                                                      core::BeneathResolver resolver) {
  // The cleaned absolute path is used for both steps, so the folder created and the folder opened
  // are named alike.
  const std::string absolute = TRY(EnsureUnderRoot(root, "."));
  TRY(core::MakeDirs(absolute));
  return Open(absolute, resolver);
}

// Purely lexical: the path need not exist, and links on it are judged when an operation opens it.
// The result holds its own strings and does not depend on this object's lifetime.
core::Result<RootedPath> RootedFolder::Locate(std::string_view target) const {
  std::string absolute = TRY(EnsureUnderRoot(root_, target));
  core::Result<std::string> relative = RelPath(kHostPathFlavor, root_, absolute);
  if (!relative) return ErrOutsideRoot;
  return RootedPath{.absolute = std::move(absolute), .relative = std::move(*relative)};
}

core::Result<core::UniqueFd> RootedFolder::OpenAt(const RootedPath& path, int flags, mode_t mode) const {
  const int fd = core::OpenBeneath(fd_.get(), path.relative, flags, mode, resolver_);
  if (fd < 0) return Failure("open", path.absolute, fd);
  return core::UniqueFd(fd);
}

core::Result<core::UniqueFd> RootedFolder::MakeDirs(const RootedPath& path,
                                                    std::vector<std::string>* created) const {
  const int fd = core::MakeDirsBeneath(fd_.get(), path.relative, 0755, created, resolver_);
  if (fd < 0) return Failure("mkdir", path.absolute, fd);
  return core::UniqueFd(fd);
}

core::Error RootedFolder::WriteFile(const RootedPath& path, std::string_view bytes, mode_t mode,
                                    bool make_parents, std::vector<std::string>* created) const {
  // Runs before the file is opened, so folders made here remain, and stay listed in `created`,
  // even if a later step fails.
  if (make_parents) TRY(MakeParents(path, created));
  // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of hanging this thread.
  // No O_TRUNC yet: nothing is cut before the file is known to be a regular one.
  const int fd = core::OpenBeneath(fd_.get(), path.relative, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY,
                                   mode, resolver_);
  if (fd == -ENXIO) return ErrNotRegularFile;
  if (fd < 0) return Failure("open", path.absolute, fd);
  core::UniqueFd file(fd);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return core::PathError("stat", path.absolute, errno);
  // A FIFO that does have a reader opens without ENXIO, and so may a device; this check stops
  // those before anything is cut or written.
  if (!S_ISREG(info.st_mode)) return ErrNotRegularFile;
  if (::ftruncate(file.get(), 0) != 0) return core::PathError("truncate", path.absolute, errno);
  TRY(core::WriteAllTo(file.get(), bytes, path.absolute));
  // Closed by hand because some file systems report a failed write only at close, and the
  // destructor has no way to return that.
  if (file.Close() != 0) return core::PathError("close", path.absolute, errno);
  return {};
}

core::Error RootedFolder::MakeParents(const RootedPath& path, std::vector<std::string>* created) const {
  // The root has no parent inside itself, and it already exists because it is held open.
  if (path.IsRoot()) return {};
  const std::string parent = ParentOf(path.relative);
  // For "a/b/c.txt" this makes "a" and "a/b". The descriptor MakeDirs returns is dropped, since
  // callers want just the folders.
  return MakeDirs(RootedPath{JoinPath(kHostPathFlavor, root_, parent), parent}, created).err();
}

core::Error RootedFolder::CreateNewFile(const RootedPath& path, std::string_view bytes, mode_t mode,
                                        bool make_parents) const {
  if (make_parents) TRY(MakeParents(path, nullptr));
  // O_EXCL makes the existence check and the creation one step, so of two callers racing for the
  // same name one gets EEXIST.
  core::UniqueFd file = TRY(OpenAt(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, mode));
  TRY(core::WriteAllTo(file.get(), bytes, path.absolute));
  if (file.Close() != 0) return core::PathError("close", path.absolute, errno);
  return {};
}

// Splits "docs/plan.md" into an open descriptor for "docs" and the name "plan.md". Callers then
// use the *at calls on that single name, so links in the folder part have already been resolved
// beneath the root and a link at the last name is left for the caller to treat as an entry. `op`
// is the word the error starts with.
core::Result<RootedFolder::Parent> RootedFolder::OpenParent(const RootedPath& path,
                                                            std::string_view op) const {
  if (path.IsRoot()) return core::PathError(op, path.absolute, EINVAL);
  const std::string parent = ParentOf(path.relative);
  const int fd = core::OpenBeneath(fd_.get(), parent, O_RDONLY | O_DIRECTORY, 0, resolver_);
  if (fd < 0) return Failure(op, path.absolute, fd);
  const std::size_t slash = path.relative.rfind('/');
  return Parent{core::UniqueFd(fd), slash == std::string::npos ? path.relative : path.relative.substr(slash + 1)};
}

core::Error RootedFolder::ReplaceFile(const RootedPath& path, std::string_view bytes, mode_t mode) const {
  const Parent parent = TRY(OpenParent(path, "open"));
  const char* name = parent.name.c_str();
  struct stat existing {};
  // AT_SYMLINK_NOFOLLOW keeps a link from lending its target's type or permission bits. When
  // nothing is there the call fails and `mode` stays as passed.
  if (::fstatat(parent.folder.get(), name, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(existing.st_mode)) return core::PathError("open", path.absolute, EISDIR);
    // The teacher may have made the file private; replacing it must not widen who can read it.
    if (S_ISREG(existing.st_mode)) mode = existing.st_mode & 0777;
  }
  std::string temporary;
  core::UniqueFd file;
  // Only a name collision is worth another try with a new suffix; any other error ends the call at
  // once. After eight collisions EEXIST is reported.
  for (int attempt = 0; attempt < 8 && !file.valid(); ++attempt) {
    temporary = TemporaryName(parent.name);
    // Created in the same folder so that the rename stays within one file system, and with 0600 so
    // that nobody else can read the content before the final mode is set.
    file.Reset(::openat(parent.folder.get(), temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid() && errno != EEXIST) return core::PathError("open", path.absolute, errno);
  }
  if (!file.valid()) return core::PathError("open", path.absolute, EEXIST);
  // The error argument is built before this runs, so errno is already captured when unlinkat may
  // change it.
  const auto fail = [&](core::Error err) {
    ::unlinkat(parent.folder.get(), temporary.c_str(), 0);
    return err;
  };
  // fchmod is not subject to the umask, so the file gets exactly `mode`.
  if (::fchmod(file.get(), mode) != 0) return fail(core::PathError("chmod", path.absolute, errno));
  if (core::Error err = core::WriteAllTo(file.get(), bytes, path.absolute)) return fail(err);
  // The data is flushed before the rename; otherwise a crash could leave the final name pointing
  // at incomplete content.
  if (::fsync(file.get()) != 0) return fail(core::PathError("sync", path.absolute, errno));
  if (file.Close() != 0) return fail(core::PathError("close", path.absolute, errno));
  if (::renameat(parent.folder.get(), temporary.c_str(), parent.folder.get(), name) != 0) {
    return fail(core::PathError("rename", path.absolute, errno));
  }
  // Makes the rename durable; a failure here loses nothing already written.
  ::fsync(parent.folder.get());
  return {};
}

core::Error RootedFolder::RemoveFile(const RootedPath& path) const {
  const Parent parent = TRY(OpenParent(path, "remove"));
  // With flags 0 a link is removed as an entry and its target is untouched; folders are refused by
  // the system call.
  if (::unlinkat(parent.folder.get(), parent.name.c_str(), 0) != 0) {
    return core::PathError("remove", path.absolute, errno);
  }
  return {};
}

core::Error RootedFolder::RemoveEmptyFolder(const RootedPath& path) const {
  const Parent parent = TRY(OpenParent(path, "rmdir"));
  // AT_REMOVEDIR gives rmdir semantics: the kernel itself refuses a folder with entries, so no
  // separate emptiness check can go stale.
  if (::unlinkat(parent.folder.get(), parent.name.c_str(), AT_REMOVEDIR) != 0) {
    return core::PathError("rmdir", path.absolute, errno);
  }
  return {};
}

core::Error RootedFolder::RemoveTree(const RootedPath& path) const {
  // Checked here because "." names the folder that fd_ holds open and that later calls rely on.
  if (path.IsRoot()) return core::PathError("remove", path.absolute, EINVAL);
  const int rc = core::RemoveTreeBeneath(fd_.get(), path.relative);
  if (rc < 0) return core::PathError("remove", path.absolute, -rc);
  return {};
}

}  // namespace tavelund::harness
