#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace tavelund::test_support {

namespace {

std::filesystem::path g_home;  // written only between tests, on the main thread

class TempHomeListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavelund-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) {
      ADD_FAILURE() << "cannot create a temporary home";
      return;
    }
    g_home = made;
    for (const char* name : {"LOCALAPPDATA", "USERPROFILE", "HOME"}) {
      setenv(name, g_home.c_str(), 1);
    }
    unsetenv("XDG_DATA_HOME");
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::error_code ignored;
    std::filesystem::remove_all(g_home, ignored);
  }
};

}  // namespace

const std::filesystem::path& TestHome() { return g_home; }

void InstallTempHomeListener() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TempHomeListener);
}

}  // namespace tavelund::test_support
