/*
 * Checks the fallback order of the folder lookups by changing the environment of the test process
 * itself.
 */
#include "core/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace tavelund::core {
namespace {

TEST(PathsTest, LocalAppDataFallsBackFromWindowsNamesToLinuxFolders) {
  setenv("LOCALAPPDATA", "/la", 1);
  setenv("USERPROFILE", "/up", 1);
  setenv("HOME", "/home/t", 1);
  EXPECT_EQ(LocalAppDataDir(), "/la");
  unsetenv("LOCALAPPDATA");
  EXPECT_EQ(LocalAppDataDir(), "/up/AppData/Local");
  unsetenv("USERPROFILE");
  EXPECT_EQ(LocalAppDataDir(), "/home/t/.local/share");
  // HOME is still set here, so this shows XDG_DATA_HOME winning over it, not merely filling a gap.
  setenv("XDG_DATA_HOME", "/xdg", 1);
  EXPECT_EQ(LocalAppDataDir(), "/xdg");
  unsetenv("XDG_DATA_HOME");
}

TEST(PathsTest, UserProfilePrefersUserProfileOverHome) {
  setenv("USERPROFILE", "/up", 1);
  EXPECT_EQ(UserProfileDir(), "/up");
  unsetenv("USERPROFILE");
  setenv("HOME", "/home/t", 1);
  EXPECT_EQ(UserProfileDir(), "/home/t");
}

}  // namespace
}  // namespace tavelund::core
