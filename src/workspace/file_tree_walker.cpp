#include "workspace/file_tree_walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "core/files.h"

namespace tavelund::workspace::internal {

namespace {

// Folders the tree never lists or enters (exact, case-sensitive; files of these names are listed).
constexpr std::array<std::string_view, 8> kIgnoredDirs = {
    ".git", "node_modules", ".pnpm-store", "dist", "build", ".next", ".cache", ".vite"};

bool IsIgnoredDir(std::string_view name) {
  return std::find(kIgnoredDirs.begin(), kIgnoredDirs.end(), name) != kIgnoredDirs.end();
}

unsigned char LowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Folders first, then by lower-cased name; names equal but for case stay in byte order, as the
// listing gave them. Bytes compare unsigned, as std::string does.
bool ShownBefore(const FileNode& a, const FileNode& b) {
  if (a.IsDir != b.IsDir) return a.IsDir;
  const std::size_t common = std::min(a.Name.size(), b.Name.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = LowerAscii(static_cast<unsigned char>(a.Name[i]));
    const unsigned char y = LowerAscii(static_cast<unsigned char>(b.Name[i]));
    if (x != y) return x < y;
  }
  if (a.Name.size() != b.Name.size()) return a.Name.size() < b.Name.size();
  return a.Name < b.Name;
}

// What getdents64 fills in; glibc has no public declaration of it.
struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// An open folder, closed when the last folder listed from it is done.
struct OpenDir {
  int fd = -1;
  std::string path;
  OpenDir(int fd_in, std::string path_in) : fd(fd_in), path(std::move(path_in)) {}
  OpenDir(const OpenDir&) = delete;
  OpenDir& operator=(const OpenDir&) = delete;
  ~OpenDir() { ::close(fd); }
};

// One folder whose children are still to be listed. `node` lives in its parent's list of
// children, which is complete (and so never moves) before the task exists.
struct Task {
  std::shared_ptr<const OpenDir> parent;  // empty for the folder the walk starts at
  FileNode* node;
  int depth;  // depth of the folder's own entries
};

// Lists `node`'s folder into its children, sorted, and adds one task per subfolder to `tasks`,
// the first in byte order of names last (so a stack takes them depth first, in byte order).
// Lists with getdents64 into a buffer reused by the thread and stats only what needs a size: a
// whole project is walked on every refresh of the file panel, and the file system calls are
// nearly all of its cost. Returns the number of entries listed.
core::Result<std::size_t> ListInto(const Task& task, const std::string& start_path, int max_depth,
                                   std::vector<Task>& tasks) {
  FileNode& folder = *task.node;
  std::string path;
  int fd;
  if (task.parent) {
    path = task.parent->path + "/" + folder.Name;
    // Never through a link: a folder swapped for a link after its parent was listed would lead
    // the walk out of the project.
    fd = ::openat(task.parent->fd, folder.Name.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  } else {
    path = start_path;
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) return core::PathError("open", path, errno);
  auto dir = std::make_shared<const OpenDir>(fd, std::move(path));

  thread_local std::vector<char> buffer(64 * 1024);
  std::vector<FileNode> nodes;
  std::size_t listed = 0;
  while (true) {
    const long n = ::syscall(SYS_getdents64, dir->fd, buffer.data(), buffer.size());
    if (n < 0) return core::PathError("readdirent", dir->path, errno);
    if (n == 0) break;
    for (long offset = 0; offset < n;) {
      const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer.data() + offset);
      offset += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      bool is_dir = entry->d_type == DT_DIR;
      std::int64_t size = 0;
      if (!is_dir) {
        struct stat info {};
        if (::fstatat(dir->fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
          is_dir = S_ISDIR(info.st_mode);
          size = is_dir ? 0 : static_cast<std::int64_t>(info.st_size);
        }
      }
      ++listed;
      if (is_dir && IsIgnoredDir(name)) continue;
      FileNode& node = nodes.emplace_back();
      node.Name = name;
      node.Path = folder.Path.empty() ? node.Name : folder.Path + "/" + node.Name;
      std::replace(node.Path.begin(), node.Path.end(), '\\', '/');
      node.IsDir = is_dir;
      node.Size = size;
    }
  }
  std::sort(nodes.begin(), nodes.end(), ShownBefore);
  folder.Children = std::move(nodes);

  if (task.depth + 1 > max_depth) return listed;
  // Folders come first: they are a prefix of the sorted children.
  std::vector<FileNode*> subfolders;
  for (FileNode& child : folder.Children) {
    if (!child.IsDir) break;
    subfolders.push_back(&child);
  }
  std::sort(subfolders.begin(), subfolders.end(),
            [](const FileNode* a, const FileNode* b) { return a->Name > b->Name; });
  for (FileNode* child : subfolders) tasks.push_back({dir, child, task.depth + 1});
  return listed;
}

unsigned UsableCores() {
  cpu_set_t cpus;
  if (::sched_getaffinity(0, sizeof(cpus), &cpus) == 0) return CPU_COUNT(&cpus);
  return std::max(1u, std::thread::hardware_concurrency());
}

// Folders waiting to be listed, shared by the calling thread and its helpers. The calling
// thread takes the newest (depth first, near what it just listed); helpers take the oldest,
// which sit nearest the root and so hold the largest subtrees.
class SharedWalk {
 public:
  SharedWalk(std::vector<Task> pending, const std::string& start_path, int max_depth)
      : pending_(std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.end())),
        start_path_(start_path),
        max_depth_(max_depth) {}

  // Runs `helpers` extra threads beside the calling one until every folder is listed or one
  // listing failed. True when all went well.
  bool Run(unsigned helpers) {
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i) threads.emplace_back([this] { Work(false); });
    Work(true);
    for (std::thread& thread : threads) thread.join();
    return !failed_;
  }

 private:
  void Work(bool newest_first) {
    std::vector<Task> found;
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [&] { return failed_ || !pending_.empty() || busy_ == 0; });
      if (failed_ || pending_.empty()) return;
      Task task;
      if (newest_first) {
        task = std::move(pending_.back());
        pending_.pop_back();
      } else {
        task = std::move(pending_.front());
        pending_.pop_front();
      }
      ++busy_;
      lock.unlock();
      found.clear();
      const bool listed = ListInto(task, start_path_, max_depth_, found).has_value();
      task = {};  // closes the parent folder outside the lock once no task needs it
      lock.lock();
      --busy_;
      if (!listed) failed_ = true;
      for (Task& next : found) pending_.push_back(std::move(next));
      if (failed_ || !found.empty() || busy_ == 0) changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Task> pending_;
  int busy_ = 0;
  bool failed_ = false;
  const std::string& start_path_;
  const int max_depth_;
};

// Depth first on the calling thread; hands the rest to SharedWalk once `fan_out_after` entries
// were listed and at least two folders wait. Errors stop the walk at the first failing folder.
core::Error Walk(FileNode& start, const std::string& start_path, int depth,
                 const WalkOptions& options, std::size_t fan_out_after) {
  std::vector<Task> stack{{{}, &start, depth}};
  std::size_t listed = 0;
  while (!stack.empty()) {
    if (listed >= fan_out_after && stack.size() >= 2) {
      const unsigned helpers =
          options.helper_threads > 0 ? options.helper_threads : UsableCores() - 1;
      if (helpers > 0) {
        if (SharedWalk(std::move(stack), start_path, options.max_depth).Run(helpers)) return {};
        // Which of several failing folders a shared walk met first depends on timing; walking
        // again on one thread names the one a single walk always names.
        start.Children.clear();
        return Walk(start, start_path, depth, options, kNeverFanOut);
      }
      fan_out_after = kNeverFanOut;
    }
    const Task task = std::move(stack.back());
    stack.pop_back();
    listed += TRY(ListInto(task, start_path, options.max_depth, stack));
  }
  return {};
}

}  // namespace

core::Result<std::vector<FileNode>> WalkFolder(const std::string& dir,
                                               const std::string& rel_prefix, int depth,
                                               const WalkOptions& options) {
  if (options.max_depth < depth) return std::vector<FileNode>{};
  FileNode start{.Path = rel_prefix, .IsDir = true};
  TRY(Walk(start, dir, depth, options, options.fan_out_after_entries));
  return std::move(start.Children);
}

}  // namespace tavelund::workspace::internal
