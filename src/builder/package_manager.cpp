#include "builder/package_manager.h"

#include <fcntl.h>
#include <sys/stat.h>


#include "core/files.h"
#include "core/json_value.h"
#include "core/subprocess.h"
#include "core/unique_fd.h"

namespace tavelund::builder {

namespace {

// A package.json larger than this is no project manifest a teacher wrote; it is not read.
constexpr std::size_t kPackageJsonLimit = 1 << 20;

bool NonEmptyObjectMember(const json::Value& object, std::string_view key) {
  for (const json::Member& member : object.members) {
    if (member.key == key && member.value.kind == json::Kind::kObject && !member.value.members.empty()) {
      return true;
    }
  }
  return false;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<struct timespec> ModifiedAt(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_mtim;
}

bool Newer(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

bool DeclaresDependencies(const std::string& root) {
  const std::string path = root + "/package.json";
  // O_NONBLOCK: a FIFO planted under the name must not hold the build up.
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (!fd.valid()) return false;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  core::Result<std::string> text = core::ReadUpTo(fd.get(), kPackageJsonLimit, path);
  if (!text || text->size() > kPackageJsonLimit) return false;
  core::Result<json::Value> parsed = json::Parse(*text);
  if (!parsed || parsed->kind != json::Kind::kObject) return false;
  return NonEmptyObjectMember(*parsed, "dependencies") ||
         NonEmptyObjectMember(*parsed, "devDependencies");
}

PackageManager ChoosePackageManager(const std::string& root, bool pnpm_installed) {
  if (pnpm_installed && IsRegularFile(root + "/pnpm-lock.yaml")) {
    return {"pnpm", "pnpm run build", "pnpm install --frozen-lockfile --ignore-scripts"};
  }
  // Install scripts of downloaded packages would run unchecked with the teacher's rights; the
  // templates' tools (vite with its esbuild and rollup binaries) need none of them.
  if (IsRegularFile(root + "/package-lock.json")) {
    return {"npm", "npm run build", "npm ci --ignore-scripts --no-audit --no-fund"};
  }
  return {"npm", "npm run build", "npm install --ignore-scripts --no-audit --no-fund"};
}

PackageManager ChoosePackageManager(const std::string& root) {
  return ChoosePackageManager(root, static_cast<bool>(core::LookPath("pnpm")));
}

std::optional<std::string> DependencyInstallReason(const std::string& root) {
  if (!DeclaresDependencies(root)) return std::nullopt;
  const std::optional<struct timespec> modules = ModifiedAt(root + "/node_modules");
  if (!modules) return "node_modules 폴더가 없어 의존성을 먼저 설치합니다";
  // npm and pnpm each leave a marker inside node_modules that moves with every install, so an
  // install is judged by it rather than by the folder, whose time only moves with its entries.
  std::optional<struct timespec> installed = modules;
  for (const char* marker : {"/node_modules/.package-lock.json", "/node_modules/.modules.yaml"}) {
    if (auto at = ModifiedAt(root + marker); at && Newer(*at, *installed)) installed = at;
  }
  for (const char* lock : {"/package-lock.json", "/pnpm-lock.yaml"}) {
    if (auto at = ModifiedAt(root + lock); at && Newer(*at, *installed)) {
      return "의존성 목록이 설치된 node_modules보다 새로워 의존성을 다시 설치합니다";
    }
  }
  return std::nullopt;
}

}  // namespace tavelund::builder

namespace tavelund::builder {

void MarkDependenciesInstalled(const std::string& root) {
  // npm may write package-lock.json after its own marker in node_modules; the folder's time, set
  // once the install has finished, is what a later build compares the lock files against.
  (void)::utimensat(AT_FDCWD, (root + "/node_modules").c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
}

}  // namespace tavelund::builder
