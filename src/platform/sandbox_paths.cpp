#include "platform/sandbox_paths.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

#include "core/files.h"
#include "core/paths.h"
#include "core/strings.h"
#include "platform/sandbox_errors.h"

namespace tavelund::platform::sandbox {

namespace fs = std::filesystem;

namespace {

// `inner` is `outer` or lies beneath it (both absolute and clean).
bool IsWithin(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

fs::path Clean(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) resolved = path.lexically_normal();
  if (!resolved.has_filename() && resolved != resolved.root_path()) resolved = resolved.parent_path();
  return resolved;
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

fs::path HomeDir() { return Clean(core::GetEnv("HOME")); }

// The editor's own data: project list, audit logs, chats, deployments, profiles.
std::vector<fs::path> EditorDataFolders() {
  std::vector<fs::path> folders;
  if (const fs::path data = core::LocalAppDataDir(); !data.empty()) {
    for (const char* name : {"TavelundEditor", "Tavelund", "TavelundEditorTest"}) {
      folders.push_back(Clean(data / name));
    }
  }
  return folders;
}

// Folders whose opening would open the teacher's whole home or the editor's data.
std::vector<fs::path> GuardedFolders() {
  std::vector<fs::path> guarded = EditorDataFolders();
  for (const fs::path& home : {fs::path(core::GetEnv("HOME")), core::UserProfileDir()}) {
    if (!home.empty()) guarded.push_back(Clean(home));
  }
  return guarded;
}

// A folder that may be opened beside a project: absolute, not "/", and neither holding the home
// folder nor the editor's data.
bool IsSafeExtraRoot(const fs::path& path) {
  if (!path.is_absolute() || path == path.root_path()) return false;
  for (const fs::path& guarded : GuardedFolders()) {
    if (IsWithin(guarded, path)) return false;
  }
  return true;
}

void AddIfPresent(std::vector<fs::path>& list, const fs::path& path) {
  if (path.empty() || !Exists(path)) return;
  const fs::path clean = Clean(path);
  if (std::find(list.begin(), list.end(), clean) == list.end()) list.push_back(clean);
}

std::vector<std::string> PathEntries() {
  std::vector<std::string> entries;
  const std::string path = core::GetEnv("PATH");
  for (std::string_view rest = path; !rest.empty();) {
    const std::size_t colon = rest.find(':');
    entries.emplace_back(rest.substr(0, colon));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return entries;
}

bool OnPath(std::string_view tool) { return core::LookPath(tool).has_value(); }

fs::path CacheHome(const fs::path& home) {
  const fs::path xdg = core::GetEnv("XDG_CACHE_HOME");
  if (xdg.is_absolute() && IsSafeExtraRoot(Clean(xdg))) return xdg;
  return home / ".cache";
}

// Roots of toolchain managers that keep a whole installation (binaries and libraries) in home.
constexpr std::array<std::string_view, 16> kToolchainRoots = {
    ".nvm",  ".volta", ".fnm",   ".local/share/fnm", ".asdf",        ".cargo",
    ".rustup", ".deno", ".bun",  "go",               ".local/share/pnpm", ".pyenv",
    ".sdkman", ".yarn", ".npm-global", ".local/share/mise"};

// What a local agent program keeps in home: its settings and sign-in.
std::vector<fs::path> AgentFolders(const fs::path& home, std::string_view agent_id) {
  const std::string id = core::ToLowerAscii(agent_id);
  if (id == "claude") return {home / ".claude", home / ".claude.json", home / ".config/claude"};
  if (id == "codex") return {home / ".codex"};
  if (id == "agy") return {home / ".gemini", home / ".antigravity", home / ".config/agy"};
  return {};
}

// A git a command or an agent starts reads these after the project's own settings, so a copied
// project's .git/config cannot make `git status` start its fsmonitor program or let a fetch run
// an ext:: command. Hooks stay as the project sets them: a project's own hook manager is the
// teacher's choice, and it runs confined like the command itself.
void AddQuietGitSettings(std::vector<std::string>& env) {
  env.insert(env.end(), {"GIT_CONFIG_COUNT=2", "GIT_CONFIG_KEY_0=core.fsmonitor", "GIT_CONFIG_VALUE_0=false",
                         "GIT_CONFIG_KEY_1=protocol.ext.allow", "GIT_CONFIG_VALUE_1=never"});
}

}  // namespace

const std::vector<fs::path>& SystemReadable() {
  static const std::vector<fs::path> folders = {"/usr",  "/bin",   "/sbin", "/lib", "/lib32",
                                                "/lib64", "/libx32", "/etc",  "/opt", "/proc",
                                                "/sys"};
  return folders;
}

std::vector<fs::path> BuildCaches(const fs::path& home) {
  std::vector<fs::path> caches;
  if (home.empty() || !home.is_absolute()) return caches;
  const fs::path cache_home = CacheHome(home);
  if (OnPath("npm")) caches.push_back(home / ".npm");
  if (OnPath("pnpm")) {
    caches.push_back(cache_home / "pnpm");
    caches.push_back(home / ".local/share/pnpm");
  }
  if (OnPath("go")) {
    caches.push_back(home / "go/pkg/mod");
    caches.push_back(cache_home / "go-build");
  }
  if (OnPath("corepack")) caches.push_back(cache_home / "node/corepack");
  std::vector<fs::path> present;
  for (const fs::path& cache : caches) {
    (void)core::MakeDirs(cache);  // a cache that cannot be made is simply not writable
    AddIfPresent(present, cache);
  }
  return present;
}

std::vector<fs::path> HomeToolchains(const fs::path& home) {
  std::vector<fs::path> folders;
  for (const std::string& entry : PathEntries()) {
    const fs::path dir(entry);
    if (!dir.is_absolute() || !Exists(dir)) continue;
    const fs::path clean = Clean(dir);
    if (!home.empty() && IsWithin(clean, home) && clean != home) {
      fs::path chosen = clean;
      for (std::string_view root : kToolchainRoots) {
        if (IsWithin(clean, home / root)) chosen = home / root;
      }
      AddIfPresent(folders, chosen);
    } else if (IsSafeExtraRoot(clean) && clean != "/tmp") {
      // A folder outside home that the teacher put on PATH.
      AddIfPresent(folders, clean);
    }
  }
  return folders;
}

namespace {

Surroundings WorkOutSurroundings() {
  Surroundings found;
  found.home = HomeDir();
  std::error_code ec;
  found.temp_base = Clean(fs::temp_directory_path(ec));
  found.editor_data = EditorDataFolders();
  found.guarded = GuardedFolders();
  found.caches = BuildCaches(found.home);
  for (const fs::path& system : SystemReadable()) AddIfPresent(found.readable, system);
  // Name resolution: resolv.conf is often a link into /run, which is otherwise closed.
  AddIfPresent(found.readable, "/etc/resolv.conf");
  for (const fs::path& tool : HomeToolchains(found.home)) AddIfPresent(found.readable, tool);
  for (const char* device : {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom"}) {
    AddIfPresent(found.devices, device);
  }
  // A folder beneath another readable one needs no rule of its own (/bin is /usr/bin, and most
  // PATH folders lie beneath /usr).
  std::vector<fs::path> outermost;
  for (const fs::path& path : found.readable) {
    const bool covered = std::any_of(found.readable.begin(), found.readable.end(), [&](const fs::path& other) {
      return other != path && IsWithin(path, other);
    });
    if (!covered) outermost.push_back(path);
  }
  found.readable = std::move(outermost);
  const fs::path config_home = core::GetEnv("XDG_CONFIG_HOME");
  AddIfPresent(found.git_settings, found.home / ".gitconfig");
  AddIfPresent(found.git_settings, found.home / ".config/git");
  if (config_home.is_absolute()) AddIfPresent(found.git_settings, config_home / "git");
  AddIfPresent(found.git_settings, found.home / ".ssh");
  return found;
}

// What the surroundings were worked out from: the environment they read, and the identity and
// change time of every PATH folder and of home (installing a tool, or making ~/.gitconfig,
// changes one of them).
struct Fingerprint {
  std::string print;
  // No folder changed within the last moments. A file time lags the clock by up to a tick, and a
  // change in the same tick as the recorded one would leave the same time behind; a change
  // older than a few ticks cannot share its time with a later one.
  bool settled = true;
};

Fingerprint TakeFingerprint() {
  constexpr std::int64_t kSettleNanoseconds = 100'000'000;
  const auto nanoseconds = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
  Fingerprint taken;
  for (const char* name : {"HOME", "PATH", "TMPDIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME",
                           "XDG_DATA_HOME", "LOCALAPPDATA", "USERPROFILE"}) {
    taken.print += core::GetEnv(name);
    taken.print += '\0';
  }
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::vector<std::string> folders = PathEntries();
  folders.push_back(core::GetEnv("HOME"));
  for (const std::string& folder : folders) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
      taken.print += "-;";
      continue;
    }
    taken.print += fmt::format("{}:{}:{}.{};", info.st_dev, info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    if (nanoseconds(info.st_mtim) + kSettleNanoseconds >= nanoseconds(now)) taken.settled = false;
  }
  return taken;
}

bool AllPresent(const std::vector<fs::path>& paths) {
  return std::all_of(paths.begin(), paths.end(), [](const fs::path& path) { return Exists(path); });
}

}  // namespace

std::shared_ptr<const Surroundings> CurrentSurroundings() {
  // Kept for the whole process: one computer, one view of it, checked on every use.
  static std::mutex mutex;
  static Fingerprint kept_print;
  static std::shared_ptr<const Surroundings> kept;
  Fingerprint print = TakeFingerprint();
  const std::lock_guard lock(mutex);
  // A cache the teacher removed is made again, so that a rule can name it.
  if (kept && kept_print.settled && print.print == kept_print.print && AllPresent(kept->caches)) return kept;
  kept = std::make_shared<const Surroundings>(WorkOutSurroundings());
  kept_print = std::move(print);
  return kept;
}

AccessPlan PlanAccess(const Scope& scope, const fs::path& temp_dir) {
  return PlanAccess(scope, temp_dir, *CurrentSurroundings());
}

AccessPlan PlanAccess(const Scope& scope, const fs::path& temp_dir, const Surroundings& around) {
  AccessPlan plan;
  AddIfPresent(plan.writable, scope.project_root);
  for (const fs::path& extra : scope.extra_writable) AddIfPresent(plan.writable, extra);
  // Made by Confine beneath the cleaned temporary base: already clean.
  plan.writable.push_back(temp_dir);
  plan.writable.insert(plan.writable.end(), around.caches.begin(), around.caches.end());
  plan.readable = around.readable;
  plan.devices = around.devices;

  plan.extra_env.push_back("TMPDIR=" + temp_dir.string());
  // Secrets and doors to the teacher's session that a command has no business with.
  plan.unset_env = {"TAVELUND_DEVICE_TOKEN", "DBUS_SESSION_BUS_ADDRESS", "GNOME_KEYRING_CONTROL",
                    "GPG_AGENT_INFO"};
  switch (scope.purpose) {
    case Purpose::kEditorGit:
      plan.readable.insert(plan.readable.end(), around.git_settings.begin(), around.git_settings.end());
      break;  // keeps SSH_AUTH_SOCK: a push may sign in with the teacher's agent
    case Purpose::kAgent:
      for (const fs::path& own : AgentFolders(around.home, scope.agent_id)) AddIfPresent(plan.writable, own);
      plan.unset_env.push_back("SSH_AUTH_SOCK");
      AddQuietGitSettings(plan.extra_env);
      break;
    case Purpose::kCommand:
      plan.unset_env.push_back("SSH_AUTH_SOCK");
      // The teacher's git settings (which may name programs and hold tokens in URLs) stay closed;
      // git then reads none instead of failing on a file it may not open.
      plan.extra_env.push_back("GIT_CONFIG_GLOBAL=/dev/null");
      AddQuietGitSettings(plan.extra_env);
      break;
  }
  return plan;
}

core::Error CheckProjectRoot(const fs::path& root) { return CheckProjectRoot(root, *CurrentSurroundings()); }

core::Error CheckProjectRoot(const fs::path& root, const Surroundings& around) {
  if (root.empty()) return {};
  const fs::path clean = Clean(root);
  bool safe = clean.is_absolute() && clean != clean.root_path();
  for (const fs::path& guarded : around.guarded) safe = safe && !IsWithin(guarded, clean);
  for (const fs::path& data : around.editor_data) safe = safe && !IsWithin(clean, data);
  if (!safe) return core::Errorf("{}: {}", ErrUnconfinableRoot, root.string());
  return {};
}

}  // namespace tavelund::platform::sandbox
