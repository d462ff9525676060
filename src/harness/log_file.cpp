#include "harness/log_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/files.h"
#include "harness/refuse_nul.h"

namespace tavelund::harness {

std::string LogName(std::string_view slug, std::string_view fallback) {
  while (!slug.empty() && (slug.back() == '/' || slug.back() == '\\')) slug.remove_suffix(1);
  if (const std::size_t cut = slug.find_last_of("/\\"); cut != std::string_view::npos) {
    slug.remove_prefix(cut + 1);
  }
  if (slug.empty() || slug == ".") return std::string(fallback);
  return std::string(slug);
}

core::Result<std::string> LogFileName(std::string_view slug, std::string_view fallback) {
  if (core::Error err = RefuseNul("로그 이름", slug)) return err;
  return LogName(slug, fallback) + ".jsonl";
}

core::Error MakeLogFolder(const std::filesystem::path& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return core::PathError("mkdir", dir, ENOTDIR);
  }
  const std::filesystem::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir) {
    if (core::Error err = MakeLogFolder(parent)) return err;
  }
  if (::mkdir(dir.c_str(), 0755) != 0) {
    const int err = errno;
    if (err == EEXIST && ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return core::PathError("mkdir", dir, err);
  }
  // mkdir applied the umask; the folder is ours, so give it the mode it was meant to have.
  if (::chmod(dir.c_str(), 0755) != 0) return core::PathError("chmod", dir, errno);
  return {};
}

}  // namespace tavelund::harness
