/*
 * Replaces a per-user install with the one in a staged archive. Install checks the target folder,
 * unpacks into a fresh work folder beside it, compares the digest and assembles an "app" folder,
 * whose program must report the expected version. Only then are the two folders exchanged, the old
 * one kept as "<install>.previous", and the new editor handed its start. The order matters: a
 * failure before the exchange leaves the install folder as it was, and the work folder is removed
 * on the way out.
 */
#include "update/per_user_installer.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "core/beneath.h"
#include "core/context.h"
#include "core/files.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/strings.h"
#include "core/subprocess.h"
#include "core/unique_fd.h"
#include "update/handoff.h"
#include "update/tar_extract.h"

namespace tavelund::update {

namespace {

using core::Errorf;
using core::Quote;
using namespace std::chrono_literals;

constexpr std::string_view kProgram = "tavelund-editor";
// CheckPerUserInstall knows an install by this file and the program, and AssembleInstall carries
// it over, so the next update recognises the folder again.
constexpr std::string_view kInstalledList = "installed-files";

core::Error Failed(const core::Error& cause) { return Errorf("{}: {}", ErrInstallerFailed, cause); }
core::Error Failed(std::string text) { return Failed(core::Error::New(std::move(text))); }

// A refusal shown as it is, still testable as the installer failure it also is.
core::Error Refused(const core::Error& reason) {
  return core::Error::Wrapping(reason.message(), {reason, ErrInstallerFailed});
}

// The kernel ends each argument with a NUL, so "a\0\0b\0" gives "a", "" and "b"; empty arguments
// survive. An unreadable file gives an empty list.
std::vector<std::string> OwnArguments() {
  core::Result<std::string> cmdline = core::ReadWholeFile("/proc/self/cmdline");
  std::vector<std::string> args;
  if (!cmdline) return args;
  std::string_view rest = *cmdline;
  while (!rest.empty()) {
    const std::size_t nul = rest.find('\0');
    args.emplace_back(rest.substr(0, nul));
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  }
  return args;
}

// Empty when the link cannot be read; Install then refuses unless the options name a folder.
std::string OwnProgramPath() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

// Either sign holds back both the restart and the exit in Install; the folders are still
// exchanged.
bool RunningUnderTest(const std::vector<std::string>& args) {
  if (core::GetEnv("TAVELUND_UPDATE_STAY_RUNNING") == "1") return true;
  for (const std::string& arg : args) {
    if (arg.starts_with("--gtest_")) return true;
  }
  return false;
}

// The entry itself is examined, so a symbolic link to a regular file does not count, nor does a
// missing name.
bool IsRegular(int dir_fd, const char* name) {
  struct stat info {};
  return ::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

// Whether `dir` is a per-user install this user may replace; the refusal otherwise.
core::Error CheckPerUserInstall(const std::string& dir) {
  // The trailing slashes keep a folder such as "/usrlocal" from matching. Install has already
  // stripped slashes from the end of `dir`, so "/usr/" arrives here as "/usr".
  const bool system_wide = dir == "/usr" || dir.starts_with("/usr/") || dir.starts_with("/opt/") ||
                           dir.starts_with("/snap/");
  if (system_wide) return Refused(ErrSystemInstall);
  core::UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0) return Refused(ErrNotPerUserInstall);
  // Another user's folder (root's, for one) is an installation someone else manages.
  if (info.st_uid != ::geteuid()) return Refused(ErrSystemInstall);
  if (!IsRegular(fd.get(), std::string(kInstalledList).c_str()) ||
      !IsRegular(fd.get(), std::string(kProgram).c_str())) {
    // Not what install.sh leaves behind: a build tree, or something we did not make.
    return Refused(ErrNotPerUserInstall);
  }
  return {};
}

// The single folder at the top of the unpacked archive.
core::Result<std::string> TopFolder(int unpacked_fd) {
  // closedir also closes the descriptor given to fdopendir, so it gets a duplicate and the
  // caller's stays open. The two share one read position, so pass a freshly opened folder: a
  // second listing would start where the first ended.
  const int dup = ::fcntl(unpacked_fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = dup >= 0 ? ::fdopendir(dup) : nullptr;
  if (dir == nullptr) return core::Error::New("cannot list the unpacked archive");
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  struct stat info {};
  // The count is tested first, so names[0] exists when it is read. A symbolic link to a folder is
  // refused as well.
  if (names.size() != 1 ||
      ::fstatat(unpacked_fd, names[0].c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(info.st_mode)) {
    return core::Error::New("the archive is not a per-user archive (one top folder expected)");
  }
  return names[0];
}

// Names are gathered in full before the caller moves anything, because renaming entries away
// during readdir could disturb the listing. Subfolders and links are left out, and a folder that
// cannot be listed gives no names.
std::vector<std::string> RegularFilesIn(int dir_fd) {
  std::vector<std::string> names;
  const int dup = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = dup >= 0 ? ::fdopendir(dup) : nullptr;
  if (dir == nullptr) return names;
  while (dirent* entry = ::readdir(dir)) {
    if (IsRegular(dir_fd, entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

// Builds the new install folder `app` beneath `work_fd` the way install.sh lays it out: the
// programs of the archive's lib folder, its install.sh, and the current list of installed files
// (the paths it names do not change).
core::Error AssembleInstall(int work_fd, int current_fd) {
  core::UniqueFd unpacked(core::OpenBeneath(work_fd, "unpacked", O_RDONLY | O_DIRECTORY));
  if (!unpacked.valid()) return core::Error::New("cannot open the unpacked archive");
  const std::string top = TRY(TopFolder(unpacked.get()));
  core::UniqueFd top_fd(core::OpenBeneath(unpacked.get(), top, O_RDONLY | O_DIRECTORY));
  core::UniqueFd lib(core::OpenBeneath(unpacked.get(), top + "/lib", O_RDONLY | O_DIRECTORY));
  if (!top_fd.valid() || !lib.valid() || !IsRegular(lib.get(), std::string(kProgram).c_str())) {
    return core::Error::New("the archive holds no lib/tavelund-editor");
  }
  // The umask can take bits from mkdirat's mode, so the fchmod below sets 0755 exactly.
  if (::mkdirat(work_fd, "app", 0755) != 0) return core::PathError("mkdir", "app", errno);
  core::UniqueFd app(core::OpenBeneath(work_fd, "app", O_RDONLY | O_DIRECTORY));
  if (!app.valid()) return core::Error::New("cannot open the new install folder");
  ::fchmod(app.get(), 0755);
  // The files are moved, not copied, which works because both folders lie in the same work folder.
  // What is not a regular file stays behind and goes when the work folder is removed.
  for (const std::string& name : RegularFilesIn(lib.get())) {
    if (::renameat(lib.get(), name.c_str(), app.get(), name.c_str()) != 0) {
      return core::PathError("rename", name, errno);
    }
  }
  // An archive without install.sh is accepted; only a failed move of an existing one is an error.
  if (IsRegular(top_fd.get(), "install.sh") &&
      ::renameat(top_fd.get(), "install.sh", app.get(), "install.sh") != 0) {
    return core::PathError("rename", "install.sh", errno);
  }
  core::UniqueFd list(core::OpenBeneath(current_fd, kInstalledList, O_RDONLY | O_NOFOLLOW));
  if (!list.valid()) return core::Error::New("cannot read the list of installed files");
  std::string bytes = TRY(core::ReadUpTo(list.get(), 4 << 20, std::string(kInstalledList)));
  // O_EXCL demands a new file: had the archive's lib folder brought its own "installed-files", the
  // loop above would have moved it here and this open would fail.
  core::UniqueFd copy(
      core::OpenBeneath(app.get(), kInstalledList, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644));
  if (!copy.valid()) return core::Error::New("cannot write the list of installed files");
  TRY(core::WriteAllTo(copy.get(), bytes, std::string(kInstalledList)));
  // Some file systems report a failed write only at close, so the result is checked here and not
  // left to the destructor.
  if (copy.Close() != 0) return core::PathError("close", std::string(kInstalledList), errno);
  return {};
}

// Starts the new program from the work folder, which shows before the swap that it runs on this
// machine. Surrounding white space is ignored, otherwise the match is exact: "1.2.0\n" passes for
// "1.2.0", "v1.2.0" does not.
core::Error CheckVersion(const std::string& program, const std::string& expected,
                         std::chrono::milliseconds timeout) {
  auto [ctx, cancel] = core::WithTimeout(core::Context::Background(), timeout);
  core::Partial<core::ProcessOutput> run =
      core::RunProcess(ctx, {.program = program,
                             .args = {"--version"},
                             .output = core::OutputMode::kSeparate,
                             .output_limit = 4096});
  cancel();
  if (run.error) return Errorf("the new program did not answer --version: {}", run.error.message());
  const std::string_view answer = core::TrimSpace(run.value.out);
  if (answer != expected) {
    return core::Error::New(fmt::format("the new program reports version {}, expected {}",
                                        Quote(answer), Quote(expected)));
  }
  return {};
}

// Exchanges the two folders atomically where the file system allows; else by two renames.
core::Error ExchangeFolders(const std::string& a, const std::string& b) {
  if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) {
    return {};
  }
  // EINVAL can mean that the file system lacks the exchange flag, ENOSYS that the kernel lacks the
  // call; only these lead to the plain renames. Any other error is returned with nothing moved.
  if (errno != EINVAL && errno != ENOSYS) return core::PathError("rename", b, errno);
  // `b` steps aside, `a` takes its name, then the old `b` takes the name `a`. Between the first
  // two renames nothing exists under `b`.
  const std::string aside = b + ".exchange";
  if (::rename(b.c_str(), aside.c_str()) != 0) return core::PathError("rename", b, errno);
  if (::rename(a.c_str(), b.c_str()) != 0) {
    // Saved first, because the rename that puts `b` back may overwrite errno.
    const int err = errno;
    ::rename(aside.c_str(), b.c_str());
    return core::PathError("rename", a, err);
  }
  if (::rename(aside.c_str(), a.c_str()) != 0) return core::PathError("rename", aside, errno);
  return {};
}

// Removes the work folder whatever happens.
struct WorkFolder {
  // Borrowed, not closed here: it must stay open until the destructor has run.
  int parent_fd = -1;
  std::string name;
  ~WorkFolder() {
    // An empty name switches the removal off.
    if (!name.empty()) core::RemoveTreeBeneath(parent_fd, name);
  }
};

core::Error Install(const PerUserInstallerOptions& options, const StagedInstaller& installer) {
  // Arguments and program path are read before the swap. Afterwards /proc/self/exe would follow
  // the running program into the folder it was moved to, and the restart arguments would be built
  // from that path.
  const std::vector<std::string> own_args = OwnArguments();
  const std::string own_program = OwnProgramPath();
  std::string install_dir = options.install_dir;
  if (install_dir.empty()) install_dir = std::filesystem::path(own_program).parent_path().string();
  while (install_dir.size() > 1 && install_dir.back() == '/') install_dir.pop_back();
  if (install_dir.empty() || install_dir.front() != '/') {
    return Failed("the running editor's folder is unknown");
  }
  TRY(CheckPerUserInstall(install_dir));

  const std::filesystem::path install_path(install_dir);
  const std::string parent = install_path.parent_path().string();
  const std::string base = install_path.filename().string();
  core::UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  core::UniqueFd current_fd(
      ::open(install_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!parent_fd.valid() || !current_fd.valid())
    return Failed(core::PathError("open", install_dir, errno));

  // A fresh private folder beside the install, on the same file system, so the swap is a rename.
  std::string work_template = parent + "/." + base + ".update-XXXXXX";
  // mkdtemp creates the folder with mode 0700 and writes the chosen letters into work_template,
  // which from here on is the real path. For "/home/u/app" it looks like
  // "/home/u/.app.update-Ab12Cd".
  if (::mkdtemp(work_template.data()) == nullptr) {
    return Failed(core::PathError("mkdtemp", work_template, errno));
  }
  // Declared after parent_fd and so destroyed before it, which keeps the descriptor open for the
  // removal. Every return below cleans up through this object.
  WorkFolder work{.parent_fd = parent_fd.get(),
                  .name = std::filesystem::path(work_template).filename().string()};
  core::UniqueFd work_fd(
      ::open(work_template.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!work_fd.valid() || ::mkdirat(work_fd.get(), "unpacked", 0700) != 0) {
    return Failed(core::PathError("mkdir", work_template, errno));
  }
  core::UniqueFd unpacked(core::OpenBeneath(work_fd.get(), "unpacked", O_RDONLY | O_DIRECTORY));
  if (!unpacked.valid()) return Failed(core::Error::New("cannot open the unpacking folder"));
  core::UniqueFd archive(::open(installer.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!archive.valid()) return Failed(core::PathError("open", installer.path, errno));

  // The digest comes out of the same pass that unpacks, so it can be compared only afterwards.
  // Until it matches, the files just lie in the work folder and none of them is run.
  TarResult unpacked_result;
  if (core::Error err = ExtractTarGz(archive.get(), unpacked.get(), unpacked_result)) {
    return Failed(Errorf("the installer is not a usable per-user archive: {}", err));
  }
  // What was unpacked must be the very bytes the signed manifest names.
  if (unpacked_result.sha256 != installer.manifest.SHA256) {
    return Failed(Errorf("{}: expected {}, got {}", ErrChecksumMismatch, installer.manifest.SHA256,
                         unpacked_result.sha256));
  }
  if (core::Error err = AssembleInstall(work_fd.get(), current_fd.get())) return Failed(err);
  const std::string new_dir = work_template + "/app";
  if (core::Error err = CheckVersion(new_dir + "/" + std::string(kProgram),
                                     installer.manifest.Version, options.version_check_timeout)) {
    return Failed(err);
  }

  // The swap: the new folder takes the install's name in one step; the old one becomes
  // "<install>.previous" (an older one of that name goes).
  const std::string previous_base = base + ".previous";
  // Done before the exchange so that the name is free for the rename below, which would fail on a
  // folder that still has entries.
  core::RemoveTreeBeneath(parent_fd.get(), previous_base);
  if (core::Error err = ExchangeFolders(new_dir, install_dir)) return Failed(err);
  // After the exchange "app" names the old install, so it must leave the work folder before `work`
  // is destroyed. If the move fails, clearing the name spares the work folder with the old install
  // in it, and the update still counts as done.
  if (::renameat(work_fd.get(), "app", parent_fd.get(), previous_base.c_str()) != 0) {
    core::Logf("update: the previous install stays in {}: {}", work_template, std::strerror(errno));
    work.name.clear();
  }

  const bool stay = RunningUnderTest(own_args);
  if (options.restart && !stay) {
    // Arguments given in the options win over derived ones. When neither yields a list, no new
    // editor is started, and the exit below may still follow.
    std::optional<std::vector<std::string>> args =
        options.restart_args ? options.restart_args : RestartArguments(own_program, own_args);
    if (args) {
      // install_dir already names the new folder here, so this path is the new program.
      if (core::Error err = StartAfterExit(install_dir + "/" + std::string(kProgram), *args)) {
        // Without a hand-off the old editor goes back in place.
        (void)ExchangeFolders(parent + "/" + previous_base, install_dir);
        return Failed(Errorf("failed to start the new editor: {}", err));
      }
    }
  }
  // Comes last, so a failed hand-off returns its error above without asking this editor to exit.
  if (options.exit_after_handoff && !stay) ExitSoon();
  return {};
}

}  // namespace

// The runner owns its copy of the options, so it can outlive the caller's and be called more than
// once.
InstallerRunner NewPerUserInstallerRunner(PerUserInstallerOptions options) {
  return [options = std::move(options)](const StagedInstaller& installer) {
    return Install(options, installer);
  };
}

}  // namespace tavelund::update
