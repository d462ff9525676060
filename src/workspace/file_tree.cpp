#include "workspace/file_tree.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cerrno>
#include <string_view>
#include <thread>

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

struct RawEntry {
  std::string name;
  bool is_dir;
  std::int64_t size;
};

// What getdents64 fills in; glibc has no public declaration of it.
struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// Lists an open folder with getdents64 into a buffer reused by the thread, and stats only what
// needs a size: a whole project is walked on every refresh of the file panel, and the file
// system calls are nearly all of its cost.
core::Result<std::vector<RawEntry>> ListFolder(int dir_fd, const std::string& dir_path) {
  thread_local std::vector<char> buffer(64 * 1024);
  std::vector<RawEntry> entries;
  while (true) {
    const long n = ::syscall(SYS_getdents64, dir_fd, buffer.data(), buffer.size());
    if (n < 0) return core::PathError("readdirent", dir_path, errno);
    if (n == 0) break;
    for (long offset = 0; offset < n;) {
      const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer.data() + offset);
      offset += entry->d_reclen;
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
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const RawEntry& a, const RawEntry& b) { return a.name < b.name; });
  return entries;
}

// Walks subtrees on a second core when one is free: a folder with several subfolders hands half
// of them to a helper thread, which returns its core to the pool when done.
class TreeWalker {
 public:
  explicit TreeWalker(int max_depth)
      : max_depth_(max_depth),
        spare_threads_(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) - 1) {}

  core::Result<std::vector<FileNode>> Walk(int dir_fd, const std::string& dir_path,
                                           const std::string& rel_prefix, int depth) {
    std::vector<FileNode> nodes;
    if (max_depth_ < depth) return nodes;
    std::vector<RawEntry> entries = TRY(ListFolder(dir_fd, dir_path));
    nodes.reserve(entries.size());
    std::vector<std::size_t> subfolders;
    for (RawEntry& entry : entries) {
      if (entry.is_dir && IsIgnoredDir(entry.name)) continue;
      FileNode node;
      node.Path = rel_prefix.empty() ? entry.name : rel_prefix + "/" + entry.name;
      std::replace(node.Path.begin(), node.Path.end(), '\\', '/');
      node.IsDir = entry.is_dir;
      node.Size = entry.is_dir ? 0 : entry.size;
      node.Name = std::move(entry.name);
      if (node.IsDir && depth + 1 <= max_depth_) subfolders.push_back(nodes.size());
      nodes.push_back(std::move(node));
    }
    TRY(FillSubfolders(dir_fd, dir_path, nodes, subfolders, depth));
    std::stable_sort(nodes.begin(), nodes.end(), [](const FileNode& a, const FileNode& b) {
      if (a.IsDir != b.IsDir) return a.IsDir;
      return LowerAscii(a.Name) < LowerAscii(b.Name);
    });
    return nodes;
  }

 private:
  core::Error FillOne(int dir_fd, const std::string& dir_path, FileNode& node, int depth) {
    const std::string child_path = dir_path + "/" + node.Name;
    const int child_fd = ::openat(dir_fd, node.Name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (child_fd < 0) return core::PathError("open", child_path, errno);
    auto children = Walk(child_fd, child_path, node.Path, depth + 1);
    ::close(child_fd);
    if (!children) return children.error();
    node.Children = std::move(*children);
    return {};
  }

  core::Error FillRange(int dir_fd, const std::string& dir_path, std::vector<FileNode>& nodes,
                        const std::vector<std::size_t>& indices, std::size_t begin, std::size_t end,
                        int depth) {
    for (std::size_t i = begin; i < end; ++i) TRY(FillOne(dir_fd, dir_path, nodes[indices[i]], depth));
    return {};
  }

  core::Error FillSubfolders(int dir_fd, const std::string& dir_path, std::vector<FileNode>& nodes,
                             const std::vector<std::size_t>& indices, int depth) {
    const std::size_t half = indices.size() / 2;
    if (indices.size() < 2 || !TakeSpareThread()) {
      return FillRange(dir_fd, dir_path, nodes, indices, 0, indices.size(), depth);
    }
    core::Error helper_error;
    std::thread helper([&] {
      helper_error = FillRange(dir_fd, dir_path, nodes, indices, half, indices.size(), depth);
      spare_threads_.fetch_add(1);
    });
    core::Error own_error = FillRange(dir_fd, dir_path, nodes, indices, 0, half, depth);
    helper.join();
    return own_error ? own_error : helper_error;
  }

  bool TakeSpareThread() {
    int spare = spare_threads_.load();
    while (spare > 0) {
      if (spare_threads_.compare_exchange_weak(spare, spare - 1)) return true;
    }
    return false;
  }

  const int max_depth_;
  std::atomic<int> spare_threads_;
};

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
  auto nodes = TreeWalker(max_depth).Walk(fd, dir, rel_prefix, depth);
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
