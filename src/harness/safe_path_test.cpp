/*
 * Checks path confinement in two ways: tables of hand-picked targets with exact expected results,
 * and random targets compared with a separate stack-based model. PathHost is injected in most
 * tests, so Linux and Windows rules both run on one machine with a fixed current directory. One
 * test uses the real host rules to cover the default wiring. A refusal must match ErrOutsideRoot,
 * while an accepted path must equal the expected text exactly.
 */
#include "harness/safe_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/error.h"
#include "harness/errors.h"
#include "harness/windows_volume.h"
#include "support/error_matchers.h"

namespace tavelund::harness {
namespace {

constexpr std::string_view kRoot = "/srv/projects/demo";

// Current directory of the host rules in these tests; set through the injected PathHost so no
// test depends on where it was started.
PathHost PosixHost(std::string cwd) {
  // `cwd` is captured by value because the returned host outlives the parameter.
  return PathHost{PathFlavor::kPosix, [cwd](std::string_view path) -> core::Result<std::string> {
                    if (IsAbsPath(PathFlavor::kPosix, path))
                      return CleanPath(PathFlavor::kPosix, path);
                    return JoinPath(PathFlavor::kPosix, cwd, path);
                  }};
}

TEST(EnsureUnderRootTest, LinuxRules) {
  // The current directory is src, one level below kRoot, so a relative target resolved against it
  // by mistake would show up as an extra "src" in the result.
  const PathHost host = PosixHost("/srv/projects/demo/src");
  struct Case {
    std::string target;
    std::string expected;  // empty: refused with ErrOutsideRoot
  };
  // Two rows mark the boundary. "sub/../../demo/ok" leaves the root and comes back, and is
  // accepted because the cleaned path counts. "../demo-evil/x" shares the root's text as a prefix
  // but names a sibling, and is refused.
  const Case cases[] = {
      {".", "/srv/projects/demo"},
      {"  sub/../file.txt  ", "/srv/projects/demo/file.txt"},
      {"sub//./deep/", "/srv/projects/demo/sub/deep"},
      {"sub\\deep\\..\\x", "/srv/projects/demo/sub/x"},
      {"...name", "/srv/projects/demo/...name"},
      {"..name", "/srv/projects/demo/..name"},
      {"..", ""},
      {"../other", ""},
      {"..\\other", ""},
      {"sub/../../other", ""},
      {"sub/../../demo/ok", "/srv/projects/demo/ok"},
      {"../demo-evil/x", ""},
      {"/srv/projects/demo/a/b", "/srv/projects/demo/a/b"},
      {"/srv/projects/demo", "/srv/projects/demo"},
      {"/srv/projects/Demo/a", ""},  // case matters on Linux
      {"/etc/passwd", ""},
      {"\\etc\\passwd", ""},
      {"~", ""},
      {"~/notes", ""},
      {"a:b", ""},  // no volumes here: a colon never names one
      {"C:\\srv\\projects\\demo\\x", ""},
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    core::Result<std::string> got = EnsureUnderRootOn(host, kRoot, c.target);
    if (c.expected.empty()) {
      ASSERT_FALSE(got.has_value()) << *got;
      EXPECT_THAT(got.error(), test_support::IsError(ErrOutsideRoot));
      EXPECT_EQ(got.error().message(), "허용된 폴더를 벗어나는 경로입니다");
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(*got, c.expected);
    }
  }
}

TEST(EnsureUnderRootTest, ANulInTheRootOrTheTargetIsRefusedWhereverItStands) {
  const PathHost host = PosixHost("/srv");
  using namespace std::string_literals;
  // The s suffix builds strings with their full length; ordinary literals would be cut at the NUL
  // and the cases would test nothing. The NUL stands in the middle, alone, before a climb, and in
  // the root.
  const std::pair<std::string, std::string> cases[] = {
      {std::string(kRoot), "README.md\0.bak"s}, {std::string(kRoot), "\0"s},
      {std::string(kRoot), "a/\0/../b"s},       {std::string(kRoot) + "\0/../other"s, "x"},
      {"/srv\0"s, "."},
  };
  for (const auto& [root, target] : cases) {
    core::Result<std::string> got = EnsureUnderRootOn(host, root, target);
    ASSERT_FALSE(got.has_value()) << *got;
    // Checked for the specific error as well as the general one, so a NUL refusal can be told
    // apart from an ordinary escape.
    EXPECT_EQ(got.error(), ErrPathHasNul);
    EXPECT_THAT(got.error(), test_support::IsError(ErrOutsideRoot)) << "callers testing for a refusal still see one";
  }
}

TEST(EnsureUnderRootTest, RelativeRootUsesCurrentDirectoryAndItsFailureIsPassedOn) {
  // The root becomes /home/t/work/p first and the target is then joined to it, not to the current
  // directory.
  EXPECT_EQ(*EnsureUnderRootOn(PosixHost("/home/t"), "work/./p/", "a"), "/home/t/work/p/a");
  EXPECT_FALSE(EnsureUnderRootOn(PosixHost("/home/t"), "", "a").has_value());

  // The root "rel" needs the failing callback, so this exact error must come back and not
  // ErrOutsideRoot.
  const core::Error no_cwd = core::Error::New("getwd: gone");
  const PathHost broken{PathFlavor::kPosix,
                        [&](std::string_view) -> core::Result<std::string> { return no_cwd; }};
  core::Result<std::string> got = EnsureUnderRootOn(broken, "rel", "a");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), no_cwd);
}

TEST(EnsureUnderRootTest, HostRulesUseTheProcessDirectory) {
  const std::string cwd = std::filesystem::current_path().string();
  // The root "." stands for the process's directory, so "x/../y" must come out as "y" directly
  // beneath it.
  EXPECT_EQ(*EnsureUnderRoot(".", "x/../y"), JoinPath(kHostPathFlavor, cwd, "y"));
  EXPECT_THAT(EnsureUnderRoot(".", "../y").error(), test_support::IsError(ErrOutsideRoot));
}

// An independent statement of the rule: resolve the names one by one on a stack and demand
// that the root's names come first.
struct Reference {
  bool windows;
  std::string root_volume;              // "" or "C:"
  std::vector<std::string> root_names;  // of the cleaned absolute root
  std::string current_volume;           // what a rooted target without a drive lands on

  static bool IsSep(char c, bool windows) { return c == '/' || (windows && c == '\\'); }

  // Folds case for Windows names, so "DEMO" matches "demo"; on Linux the bytes must be equal.
  static bool SameName(const std::string& a, const std::string& b, bool windows) {
    if (!windows) return a == b;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(a[i])) !=
          std::tolower(static_cast<unsigned char>(b[i])))
        return false;
    }
    return true;
  }

  // Expected result, or empty when the target must be refused.
  std::string Resolve(const std::string& target) const {
    if (target.empty() || target[0] == '~') return {};
    // Two leading separators name a UNC share, never the root's drive.
    if (windows && target.size() >= 2 && IsSep(target[0], true) && IsSep(target[1], true))
      return {};
    std::string volume = root_volume;
    std::vector<std::string> names = root_names;
    std::size_t pos = 0;
    const bool target_has_drive = windows && target.size() >= 2 && target[1] == ':';
    if (target_has_drive) {
      volume = target.substr(0, 2);
      pos = 2;
      // "C:\x" starts from the top of the drive. "C:x" on the root's own drive keeps the root's
      // names, because the Windows setup uses the root as its current directory.
      if (pos < target.size() && IsSep(target[pos], true)) {
        names.clear();
      } else if (!SameName(volume, root_volume, true)) {
        names.clear();  // that drive's current directory is its root in these tests
      }
    } else if (IsSep(target[0], true)) {
      // A target such as "\Users" has a root but no drive, so it takes the current directory's
      // drive and drops the names collected so far.
      volume = current_volume;
      names.clear();
    }
    if (!windows && target.find(':') != std::string::npos) return {};
    std::string name;
    // Applies one finished name to the stack. ".." at the top has no effect, as in any absolute
    // path, and empty names from doubled separators vanish like ".".
    auto flush = [&] {
      if (name == "..") {
        if (!names.empty()) names.pop_back();
      } else if (!name.empty() && name != ".") {
        names.push_back(name);
      }
      name.clear();
    };
    for (; pos < target.size(); ++pos) {
      // Both separators count for Linux too, since EnsureUnderRootOn converts backslashes in
      // targets under either flavour.
      if (IsSep(target[pos], true)) {
        flush();
      } else {
        name.push_back(target[pos]);
      }
    }
    // The last name has no separator behind it unless the target ends in one, so it still has to
    // be applied.
    flush();
    if (!SameName(volume, root_volume, windows)) return {};
    // Fewer names than the root means the target ended above it; the check also keeps the loop
    // below within bounds.
    if (names.size() < root_names.size()) return {};
    for (std::size_t i = 0; i < root_names.size(); ++i) {
      if (!SameName(names[i], root_names[i], windows)) return {};
    }
    const char sep = windows ? '\\' : '/';
    std::string out = volume;
    // Names pushed from the target keep the target's spelling, so "..\DEMO" is expected to end in
    // "DEMO" even though the root says "demo".
    for (const std::string& n : names) out += sep + n;
    // Given the size check above, this applies when the root itself has no names: "C:" alone would
    // be drive-relative, so it becomes "C:\".
    if (names.empty()) out += sep;
    return out;
  }
};

// Builds targets from names that often climb out and return to the root, since purely random text
// would rarely be accepted by an absolute path. Empty names yield doubled or trailing separators,
// and a single empty part can yield an empty target.
std::string RandomTarget(std::mt19937& rng, bool windows) {
  static const std::vector<std::string> kNames = {
      "a", "b", "..", ".", "...", "..x", "", "demo", "DEMO", "projects", "srv", "Users", "t"};
  static const std::vector<std::string> kSeps = {"/", "\\", "//"};
  std::string target;
  // On Windows, four of the six values give a rooted, absolute or drive-relative start and two
  // leave the target relative. On Linux only 0 adds a prefix.
  const int start = static_cast<int>(rng() % 6);
  if (start == 0) target = kSeps[rng() % kSeps.size()];
  if (windows && start == 1) target = "C:\\";
  if (windows && start == 2) target = "c:/";
  // No separator follows the drive here, so the first name makes it drive-relative, as in "C:a" or
  // "D:..".
  if (windows && start == 3) target = std::string(rng() % 2 ? "C:" : "D:");
  const int parts = 1 + static_cast<int>(rng() % 7);
  for (int i = 0; i < parts; ++i) {
    if (i > 0) target += kSeps[rng() % kSeps.size()];
    target += kNames[rng() % kNames.size()];
  }
  return target;
}

TEST(EnsureUnderRootPropertyTest, AcceptedResultsLieInsideRootAndMatchReference) {
  // The process directory equals the Windows root below, which the reference relies on for targets
  // like "C:a". The host's lambda refers to `dirs`, so `dirs` has to outlive every copy of that
  // host.
  WindowsCurrentDirs dirs{.process = R"(C:\Users\t\projects\demo)", .drives = {}};
  const PathHost windows_host{PathFlavor::kWindows,
                              [&](std::string_view path) { return WindowsAbs(path, dirs); }};
  struct Setup {
    const PathHost host;
    std::string root;
    Reference reference;
  };
  const Setup setups[] = {
      {PosixHost("/srv/projects/demo"), "/srv/projects/demo",
       Reference{false, "", {"srv", "projects", "demo"}, ""}},
      {windows_host, R"(C:\Users\t\projects\demo)",
       Reference{true, "C:", {"Users", "t", "projects", "demo"}, "C:"}},
  };
  // The fixed seed makes each run produce the same targets, so a failure can be repeated; the
  // trace prints the target concerned.
  std::mt19937 rng(20240601);
  int accepted = 0;
  for (const Setup& setup : setups) {
    const bool windows = setup.host.flavor == PathFlavor::kWindows;
    for (int i = 0; i < 20000; ++i) {
      const std::string target = RandomTarget(rng, windows);
      SCOPED_TRACE(target);
      const std::string expected = setup.reference.Resolve(target);
      core::Result<std::string> got = EnsureUnderRootOn(setup.host, setup.root, target);
      // An empty expectation means refusal; an accepted result has at least the root's names and
      // so cannot be empty.
      if (expected.empty()) {
        ASSERT_FALSE(got.has_value()) << *got;
        ASSERT_THAT(got.error(), test_support::IsError(ErrOutsideRoot));
        continue;
      }
      ASSERT_TRUE(got.has_value()) << "expected " << expected;
      ASSERT_EQ(*got, expected);
      // A second check that does not depend on the reference: the accepted path must lead from the
      // root without climbing.
      core::Result<std::string> rel = RelPath(setup.host.flavor, setup.root, *got);
      ASSERT_TRUE(rel.has_value());
      ASSERT_FALSE(*rel == ".." || rel->starts_with("../") || rel->starts_with("..\\"));
      ++accepted;
    }
  }
  EXPECT_GT(accepted, 1000);  // the generator must reach both outcomes
}

}  // namespace
}  // namespace tavelund::harness
