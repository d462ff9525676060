/*
 * Adds node_modules/ to a repository's own exclude file unless a line there already names it. The
 * path is resolved beneath the opened project folder, and the type check, the read and the append
 * share one descriptor, so they concern the same file. A missing file is created with the whole
 * block instead.
 */
#include "git/local_exclude.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/files.h"
#include "core/strings.h"
#include "harness/safe_path_fs.h"

namespace tavelund::git {

namespace {

constexpr std::string_view kExcludePath = ".git/info/exclude";
constexpr std::string_view kEntry = "node_modules/";
constexpr std::string_view kBlock =
    "# Installed dependencies come back with `npm ci`; the editor keeps them out of commits.\n"
    "node_modules/\n";
// An exclude file is a few lines; one past this is not read further, only appended to.
constexpr std::size_t kReadLimit = 256 * 1024;

// Compares whole trimmed lines, so "node_modules/react" or a commented-out entry does not count. A
// last line without a newline is still compared before the loop ends.
bool NamesDependencies(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = core::TrimSpace(text.substr(0, end));
    if (line == kEntry || line == "node_modules" || line == "/node_modules" ||
        line == "/node_modules/") {
      return true;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

core::Error ExcludeInstalledDependencies(const std::string& dir) {
  const harness::RootedFolder root = TRY(harness::RootedFolder::Open(dir));
  const harness::RootedPath info = TRY(root.Locate(".git/info"));
  TRY(root.MakeDirs(info));
  const harness::RootedPath exclude = TRY(root.Locate(kExcludePath));
  core::Result<core::UniqueFd> opened =
      root.OpenAt(exclude, O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (!opened) {
    const auto* detail = core::As<core::PathErrorDetail>(opened.error());
    // Only absence leads to creation; a link, refused by O_NOFOLLOW, comes back as an error.
    if (detail && detail->err == ENOENT) return root.CreateNewFile(exclude, kBlock, 0644);
    return opened.error();
  }
  struct stat st {};
  if (::fstat(opened->get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const std::string text = TRY(core::ReadUpTo(opened->get(), kReadLimit, exclude.absolute));
  if (NamesDependencies(text)) return {};
  // Without the extra newline, "*.log" would run into the block's first line and become a
  // different pattern.
  const bool needs_newline = !text.empty() && text.back() != '\n';
  const std::string addition = (needs_newline ? "\n" : "") + std::string(kBlock);
  return core::WriteAllTo(opened->get(), addition, exclude.absolute);
}

}  // namespace tavelund::git
