#include "deploy/deployment_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "core/files.h"
#include "core/json.h"
#include "core/strings.h"

namespace tavelund::deploy::deployment_file {

namespace fs = std::filesystem;

namespace {

constexpr auto kLockRetry = std::chrono::milliseconds(50);
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::string_view kTempRandom = "XXXXXX";

struct VersionOnly {
  std::int64_t version = 0;
};
constexpr auto JsonFields(std::type_identity<VersionOnly>) {
  return std::tuple{json::Field("version", &VersionOnly::version)};
}

struct FileData {
  std::int64_t version = 1;
  Projects projects;
};
constexpr auto JsonFields(std::type_identity<FileData>) {
  return std::tuple{json::Field("version", &FileData::version), json::Field("projects", &FileData::projects)};
}

core::Error Busy(core::Error cause) {
  return core::Error::Wrapping(ErrDeploymentStoreBusy.message(), {ErrDeploymentStoreBusy, std::move(cause)});
}

// Renames a damaged file aside without replacing an earlier damaged file of the same name (a
// coarse clock could repeat a name); the plain rename is the fallback where the file system
// cannot refuse to replace.
core::Error MoveAside(const fs::path& path, core::SystemTime now) {
  const fs::path base = CorruptFileName(path, now);
  fs::path target = base;
  for (int attempt = 1;; ++attempt) {
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int err = errno;
    if (err == EINVAL || err == ENOSYS) {
      if (::rename(path.c_str(), target.c_str()) == 0) return {};
      return core::PathError("rename", path, errno);
    }
    if (err != EEXIST || attempt > 100) return core::PathError("rename", path, err);
    target = base.native() + fmt::format("-{}", attempt);
  }
}

core::Result<Projects> Damaged(const fs::path& path, core::SystemTime now) {
  if (core::Error err = MoveAside(path, now)) {
    return core::Errorf("깨진 배포 기록 파일을 옮기지 못했습니다: {}", err);
  }
  return Projects{};
}

bool IsTempName(std::string_view name, std::string_view prefix) {
  return name.size() == prefix.size() + kTempRandom.size() + kTempSuffix.size() && name.starts_with(prefix) &&
         name.ends_with(kTempSuffix);
}

// Temporaries of writers that died between creating and renaming them; only ever called under the
// lock, so no live writer's temporary can be among them.
void RemoveLeftoverTemporaries(const fs::path& folder, std::string_view prefix) {
  core::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return;
  DIR* listing = ::fdopendir(dir.get());
  if (listing == nullptr) return;
  dir.Release();
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(listing)) {
    if (IsTempName(entry->d_name, prefix)) leftovers.emplace_back(entry->d_name);
  }
  for (const std::string& name : leftovers) ::unlinkat(::dirfd(listing), name.c_str(), 0);
  ::closedir(listing);
}

// A receipt comes back from the indented file re-indented; callers get it in the compact form it
// was handed over in (same members, same order, same literals).
void CompactReceipts(Projects& projects) {
  for (auto& [slug, records] : projects) {
    for (DeploymentRecord& record : records) {
      for (auto& [account, registration] : record.Market) {
        if (!registration.Receipt.text.empty()) registration.Receipt.text = json::Write(registration.Receipt);
      }
    }
  }
}

}  // namespace

core::Result<core::UniqueFd> AcquireLock(const fs::path& lock_path, std::chrono::milliseconds timeout) {
  // O_NOFOLLOW: a link planted at the lock's place must not make us create or lock another file.
  core::UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd.valid()) return Busy(core::PathError("open", lock_path, errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Busy(core::PathError("stat", lock_path, errno));
  if (!S_ISREG(info.st_mode)) return Busy(core::PathError("open", lock_path, EINVAL));
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK) return Busy(core::PathError("lock", lock_path, err));
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return Busy({});
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kLockRetry, left));
  }
}

core::Result<Projects> Load(const fs::path& path, core::SystemTime now) {
  // O_NOFOLLOW and O_NONBLOCK: a link, a FIFO or a device at the file's place is never followed
  // nor waited on; it is set aside like any other damaged file.
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    const int err = errno;
    if (err == ENOENT) return Projects{};
    if (err == ELOOP) return Damaged(path, now);
    return core::PathError("open", path, err);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return core::PathError("stat", path, errno);
  if (!S_ISREG(info.st_mode)) {
    fd.Reset();
    return Damaged(path, now);
  }
  core::Result<std::string> read = core::ReadUpTo(fd.get(), kMaxFileBytes, path);
  fd.Reset();
  if (!read) return read.error();
  if (read->size() > kMaxFileBytes) return Damaged(path, now);

  const std::string_view text = core::TrimSpace(*read);
  if (text.empty() || text == "null") return Projects{};

  VersionOnly version;
  if (json::Read(text, version) || version.version <= 0) return Damaged(path, now);
  if (version.version > 1) return ErrDeploymentStoreTooNew;

  FileData data;
  if (json::Read(text, data)) return Damaged(path, now);
  CompactReceipts(data.projects);
  return std::move(data.projects);
}

std::string Encode(const Projects& projects) {
  FileData data;
  data.projects = projects;
  return json::Write(data, json::Style::kIndented);
}

core::Error Save(const fs::path& path, std::string_view bytes) {
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  const std::string prefix = path.filename().string() + ".";
  RemoveLeftoverTemporaries(folder, prefix);

  std::string temp = (folder / (prefix + std::string(kTempRandom) + std::string(kTempSuffix))).string();
  // mkostemps creates the name exclusively (0600), so nothing planted there is ever written through.
  core::UniqueFd fd(::mkostemps(temp.data(), static_cast<int>(kTempSuffix.size()), O_CLOEXEC));
  if (!fd.valid()) return core::PathError("open", temp, errno);
  const auto fail = [&](core::Error err) {
    fd.Reset();
    ::unlink(temp.c_str());
    return err;
  };
  if (::fchmod(fd.get(), 0600) != 0) return fail(core::PathError("chmod", temp, errno));
  if (core::Error err = core::WriteAllTo(fd.get(), bytes, temp)) return fail(err);
  if (::fsync(fd.get()) != 0) return fail(core::PathError("sync", temp, errno));
  if (fd.Close() != 0) return fail(core::PathError("close", temp, errno));
  // rename replaces whatever is at the file's place (a planted link included) without following it.
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(core::PathError("rename", temp, errno));
  // Make the rename itself durable; failing to flush the folder loses nothing already written.
  core::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  return {};
}

fs::path CorruptFileName(const fs::path& path, core::SystemTime now) {
  const std::tm local = core::LocalTime(now);
  const auto since_epoch = now.time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         since_epoch - std::chrono::floor<std::chrono::seconds>(since_epoch))
                         .count();
  return path.native() + fmt::format(".corrupt-{:04}{:02}{:02}T{:02}{:02}{:02}.{:09}", local.tm_year + 1900,
                                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                     local.tm_sec, nanos);
}

}  // namespace tavelund::deploy::deployment_file
