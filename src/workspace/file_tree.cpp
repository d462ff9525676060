#include "workspace/file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string_view>

#include "core/files.h"
#include "harness/safe_path.h"
#include "workspace/errors.h"

namespace tavelund::workspace {

namespace {

// Folders the tree never lists or enters (exact, case-sensitive; files of these names are listed).
constexpr std::array<std::string_view, 8> kIgnoredDirs = {
    ".git", "node_modules", ".pnpm-store", "dist", "build", ".next", ".cache", ".vite"};

bool IsIgnoredDir(std::string_view name) {
  return std::find(kIgnoredDirs.begin(), kIgnoredDirs.end(), name) != kIgnoredDirs.end();
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

struct RawEntry {
  std::string name;
  bool is_dir;
  std::int64_t size;
};

// Lists `dir` relative to an open folder descriptor: one openat and one fstatat per entry, no
// path rebuilding (a whole project is walked on every refresh of the file panel).
core::Result<std::vector<RawEntry>> ListFolder(int dir_fd, const std::string& dir_path) {
  const int fd = ::dup(dir_fd);
  std::unique_ptr<DIR, DirCloser> dir(fd >= 0 ? ::fdopendir(fd) : nullptr);
  if (!dir) {
    if (fd >= 0) ::close(fd);
    return core::PathError("open", dir_path, errno);
  }
  std::vector<RawEntry> entries;
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_dir = entry->d_type == DT_DIR;
    std::int64_t size = 0;
    if (entry->d_type == DT_UNKNOWN || !is_dir) {
      struct stat info {};
      if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        is_dir = S_ISDIR(info.st_mode);
        size = is_dir ? 0 : static_cast<std::int64_t>(info.st_size);
      }
    }
    entries.push_back({std::string(name), is_dir, size});
    errno = 0;
  }
  if (errno != 0) return core::PathError("readdirent", dir_path, errno);
  std::sort(entries.begin(), entries.end(),
            [](const RawEntry& a, const RawEntry& b) { return a.name < b.name; });
  return entries;
}

core::Result<std::vector<FileNode>> BuildFromFd(int dir_fd, const std::string& dir_path,
                                                const std::string& rel_prefix, int depth,
                                                int max_depth) {
  std::vector<FileNode> nodes;
  if (max_depth < depth) return nodes;
  std::vector<RawEntry> entries = TRY(ListFolder(dir_fd, dir_path));
  nodes.reserve(entries.size());
  for (RawEntry& entry : entries) {
    if (entry.is_dir && IsIgnoredDir(entry.name)) continue;
    FileNode node;
    node.Path = rel_prefix.empty() ? entry.name : rel_prefix + "/" + entry.name;
    std::replace(node.Path.begin(), node.Path.end(), '\\', '/');
    node.IsDir = entry.is_dir;
    if (entry.is_dir) {
      const std::string child_path = dir_path + "/" + entry.name;
      if (depth + 1 <= max_depth) {
        const int child_fd = ::openat(dir_fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (child_fd < 0) return core::PathError("open", child_path, errno);
        auto children = BuildFromFd(child_fd, child_path, node.Path, depth + 1, max_depth);
        ::close(child_fd);
        if (!children) return children.error();
        node.Children = std::move(*children);
      }
    } else {
      node.Size = entry.size;
    }
    node.Name = std::move(entry.name);
    nodes.push_back(std::move(node));
  }
  std::stable_sort(nodes.begin(), nodes.end(), [](const FileNode& a, const FileNode& b) {
    if (a.IsDir != b.IsDir) return a.IsDir;
    return LowerAscii(a.Name) < LowerAscii(b.Name);
  });
  return nodes;
}

std::string LastElement(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

core::Result<std::vector<FileNode>> buildSubTree(const std::string& dir, const std::string& rel_prefix,
                                                 int depth, int max_depth) {
  if (max_depth < depth) return std::vector<FileNode>{};
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return core::PathError("open", dir, errno);
  auto nodes = BuildFromFd(fd, dir, rel_prefix, depth, max_depth);
  ::close(fd);
  return nodes;
}

core::Result<FileNode> ReadTree(const std::string& root, int max_depth) {
  if (core::Result<std::string> checked = harness::EnsureUnderRoot(root, "."); !checked) {
    return core::Errorf("invalid root path: {}", checked.error());
  }
  struct stat info {};
  if (::stat(root.c_str(), &info) != 0) return core::PathError("stat", root, errno);
  if (!S_ISDIR(info.st_mode)) return ErrRootNotDirectory;
  FileNode node{.Name = LastElement(root), .IsDir = true};
  node.Children = TRY(buildSubTree(root, "", 1, max_depth > 0 ? max_depth : kDefaultTreeDepth));
  return node;
}

}  // namespace tavelund::workspace
