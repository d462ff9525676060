/*
 * Checks the volume rules and the root confinement built on them, with Windows-style text that
 * needs no Windows system. The first test covers measuring and comparing volumes, the second
 * cleaning and resolving paths, and the third feeds WindowsAbs into EnsureUnderRootOn through a
 * PathHost. Each works through tables, with the failing input named by SCOPED_TRACE.
 */
#include "harness/windows_volume.h"

#include <gtest/gtest.h>

#include <string>

#include "harness/errors.h"
#include "harness/lexical_path.h"
#include "harness/safe_path.h"
#include "support/error_matchers.h"

namespace tavelund::harness {
namespace {

TEST(WindowsVolumeTest, VolumesAndAbsoluteness) {
  struct Case {
    std::string path;
    std::size_t volume_len;
    bool absolute;
  };
  // "C:" and "C:x" have a volume yet are not absolute, while a UNC prefix is absolute even without
  // a share.
  const Case cases[] = {
      {R"(C:\x)", 2, true},
      {"c:/x", 2, true},
      {"C:", 2, false},
      {"C:x", 2, false},
      {R"(\x)", 0, false},
      {"x", 0, false},
      {R"(\\srv\share\x)", 11, true},
      {"//srv/share", 11, true},
      {R"(\\srv)", 5, true},
      {"1:x", 0, false},
      {"", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(WindowsVolumeNameLen(c.path), c.volume_len);
    EXPECT_EQ(WindowsIsAbs(c.path), c.absolute);
  }
  EXPECT_TRUE(SameWindowsVolume("c:", "C:"));
  EXPECT_TRUE(SameWindowsVolume(R"(\\SRV\Share)", "//srv/share"));
  EXPECT_FALSE(SameWindowsVolume("C:", "D:"));
}

TEST(WindowsVolumeTest, CleanAndAbs) {
  // ".." stops at the volume root, and a share belongs to the volume, so ".." cannot climb out of
  // it. The drive letter keeps its case.
  EXPECT_EQ(CleanPath(PathFlavor::kWindows, "c:/a/./b/../../.."), R"(c:\)");
  EXPECT_EQ(CleanPath(PathFlavor::kWindows, R"(\\srv\share\..\x)"), R"(\\srv\share\x)");
  EXPECT_EQ(CleanPath(PathFlavor::kWindows, "//srv/share"), R"(\\srv\share)");

  // C is served by the process directory, D by the map, and E is in neither, so "E:x" starts from
  // the root of E.
  const WindowsCurrentDirs dirs{.process = R"(C:\Users\t)", .drives = {{'D', R"(D:\data)"}}};
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"x", R"(C:\Users\t\x)"}, {R"(\x)", R"(C:\x)"}, {"c:x", R"(C:\Users\t\x)"},
      {"d:x", R"(D:\data\x)"},  {"E:x", R"(E:\x)"},   {"D:", R"(D:\data)"},
      {"E:/a/../b", R"(E:\b)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(*WindowsAbs(c.path, dirs), c.expected);
  }
  // A relative path cannot be resolved against a process directory that is itself relative.
  EXPECT_FALSE(WindowsAbs("x", WindowsCurrentDirs{.process = "relative"}).has_value());
}

TEST(WindowsVolumeTest, EnsureUnderRootWithWindowsRules) {
  const WindowsCurrentDirs dirs{.process = R"(C:\Users\t)",
                                .drives = {{'D', R"(D:\Work)"}, {'E', R"(E:\Work\proj)"}}};
  // The lambda holds dirs by reference, so dirs must outlive host.
  const PathHost host{PathFlavor::kWindows,
                      [&](std::string_view path) { return WindowsAbs(path, dirs); }};
  struct Case {
    std::string root;
    std::string target;
    std::string expected;  // empty: refused
  };
  // "Project2" begins with the text "Proj", so comparing plain prefixes would wrongly accept it.
  // Case is ignored when comparing with the root, but an accepted path keeps the target's own
  // spelling. "E:..\x" starts in E:\Work\proj and lands in E:\Work\x, outside the root.
  const Case cases[] = {
      {R"(C:\Users\t\Proj)", ".", R"(C:\Users\t\Proj)"},
      {R"(C:\Users\t\Proj)", R"(src\..\index.html)", R"(C:\Users\t\Proj\index.html)"},
      {R"(C:\Users\t\Proj)", R"(..\Other)", ""},
      {R"(C:\Users\t\Proj)", "src/../../x", ""},
      {R"(C:\Users\t\Proj)", R"(c:\users\T\proj\a.txt)", R"(c:\users\T\proj\a.txt)"},
      {R"(C:\Users\t\Proj)", R"(C:\Users\t\Project2\a)", ""},
      {R"(C:\Users\t\Proj)", R"(D:\Users\t\Proj\a)", ""},
      {R"(C:\Users\t\Proj)", R"(\Users\t\Proj\a)", R"(C:\Users\t\Proj\a)"},
      {R"(C:\Users\t\Proj)", R"(\\srv\share\a)", ""},
      {R"(C:\Users\t\Proj)", "~/a", ""},
      // Drive-relative: the current directory of that drive decides.
      {R"(C:\Users\t)", "C:notes", R"(C:\Users\t\notes)"},
      {R"(C:\Users\t\Proj)", "C:notes", ""},
      {R"(E:\Work\proj)", "e:src", R"(E:\Work\proj\src)"},
      {R"(E:\Work\proj)", "E:..\\x", ""},
      {R"(D:\Work\proj)", "D:x", ""},
      // UNC roots.
      {R"(\\srv\share\site)", "a/b", R"(\\srv\share\site\a\b)"},
      {R"(\\srv\share\site)", R"(\\SRV\SHARE\site\x)", R"(\\SRV\SHARE\site\x)"},
      {R"(\\srv\share\site)", R"(\\srv\other\site\x)", ""},
      {R"(\\srv\share\site)", "../x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root + " + " + c.target);
    core::Result<std::string> got = EnsureUnderRootOn(host, c.root, c.target);
    if (c.expected.empty()) {
      // The streamed *got is evaluated only if the assertion fails, which is when a value exists.
      ASSERT_FALSE(got.has_value()) << *got;
      EXPECT_THAT(got.error(), test_support::IsError(ErrOutsideRoot));
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(*got, c.expected);
    }
  }
}

}  // namespace
}  // namespace tavelund::harness
