#include "builder/freshness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <optional>

#include "core/unique_fd.h"

namespace tavelund::builder {

namespace {

using Visit = std::function<bool(const std::string& relative, const struct stat& info)>;

bool Later(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

bool SkippedFolder(std::string_view name) {
  return name == "node_modules" || name == ".git" || name == ".oskaro";
}

// Visits every entry below the folder `dir_fd` (never following links, never opening anything but
// folders) until `visit` answers false; returns false then. Unreadable folders are passed over:
// an entry the build cannot read either decides nothing here.
bool WalkTimes(int dir_fd, const std::string& prefix, bool top, const Visit& visit) {
  core::UniqueFd own(::dup(dir_fd));
  if (!own.valid()) return true;
  DIR* dir = ::fdopendir(own.get());
  if (dir == nullptr) return true;
  own.Release();
  bool go_on = true;
  while (go_on) {
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool folder = S_ISDIR(info.st_mode);
    if (folder && (SkippedFolder(name) || (top && name == "dist"))) continue;
    const std::string relative = prefix + std::string(name);
    if (!visit(relative, info)) {
      go_on = false;
      break;
    }
    if (!folder) continue;
    core::UniqueFd child(::openat(::dirfd(dir), entry->d_name,
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (child.valid() && !WalkTimes(child.get(), relative + "/", false, visit)) go_on = false;
  }
  ::closedir(dir);
  return go_on;
}

BuildFreshness Stale(std::string_view reason, std::string message, std::string file = "") {
  return {.needsBuild = true, .reason = std::string(reason), .message = std::move(message),
          .newerFile = std::move(file)};
}

}  // namespace

BuildFreshness JudgeBuildFreshness(const std::string& root) {
  core::UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  core::UniqueFd dist_fd(
      root_fd.valid() ? ::openat(root_fd.get(), "dist", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                      : -1);
  if (!dist_fd.valid()) {
    // Only a dist that is not there at all is made; a link or file under the name is left for the
    // inspection to refuse, so no build writes through it.
    struct stat info {};
    if (root_fd.valid() && ::fstatat(root_fd.get(), "dist", &info, AT_SYMLINK_NOFOLLOW) == 0) return {};
    return Stale(kStaleNoOutput, "빌드 결과물(dist)이 없어 먼저 빌드합니다");
  }

  std::optional<struct timespec> output_time;
  bool has_file = false;
  WalkTimes(dist_fd.get(), "", false, [&](const std::string&, const struct stat& info) {
    if (!S_ISDIR(info.st_mode)) has_file = true;
    if (!output_time || Later(info.st_mtim, *output_time)) output_time = info.st_mtim;
    return true;
  });
  if (!has_file) return Stale(kStaleEmptyOutput, "빌드 결과물(dist)이 비어 있어 다시 빌드합니다");

  std::string newer;
  WalkTimes(root_fd.get(), "", true, [&](const std::string& relative, const struct stat& info) {
    if (!Later(info.st_mtim, *output_time)) return true;
    newer = relative;
    return false;
  });
  if (!newer.empty()) {
    return Stale(kStaleSourceNewer,
                 "마지막 빌드 뒤에 바뀐 파일(" + newer + ")이 있어 다시 빌드합니다", newer);
  }
  return {};
}

}  // namespace tavelund::builder
