/*
 * Checks how a browser is chosen without opening a real one. FakeBrowsers supplies a
 * BrowserStarter that records each start and fails on demand, so the launch tests can assert both
 * the result and the order of attempts. The lookup test runs the real FindChromeExecutable against
 * a temporary PATH folder, and the last test joins a real ServerTable to the fake starter.
 */
#include "preview/browser_launch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "support/file_fixtures.h"
#include "support/temp_home.h"

namespace tavelund::preview {
namespace {

namespace fs = std::filesystem;
using test_support::TestHome;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A fake browser set: which programs were started with which URL, and which of them fail.
struct FakeBrowsers {
  std::string chrome;
  bool chrome_fails = false;
  bool xdg_fails = false;
  std::vector<std::string> started;

  // Both lambdas capture this, so the FakeBrowsers object must outlive the starter it returns.
  BrowserStarter Starter() {
    return {.find_chrome = [this] { return chrome; },
            .start = [this](const std::string& program, const std::string& url) -> core::Error {
              // Recorded before the failure check, so a failed attempt also appears in started;
              // this is how a test sees Chrome tried before xdg-open.
              started.push_back(program + " " + url);
              if (program == "xdg-open" ? xdg_fails : chrome_fails) {
                return core::Error::New("exec: not found");
              }
              return {};
            }};
  }
};

TEST(FindChromeExecutableTest, FirstExecutableCandidateOnPath) {
  const fs::path bin = TestHome() / "bin";
  const auto make = [&](const std::string& name, int mode) {
    test_support::WriteText(bin / name, "#!/bin/sh\n");
    ::chmod((bin / name).c_str(), mode);
  };
  make("chromium", 0755);
  make("google-chrome-stable", 0755);
  make("google-chrome", 0644);  // not executable
  // A folder can carry execute permission too, so this entry checks that a candidate must be a
  // regular file: once the two executables are removed, the result is empty.
  fs::create_directories(bin / "chromium-browser");
  const char* saved = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string old_path = saved ? saved : "";
  ::setenv("PATH", bin.c_str(), 1);
  EXPECT_EQ(FindChromeExecutable(), (bin / "google-chrome-stable").string());
  fs::remove(bin / "google-chrome-stable");
  EXPECT_EQ(FindChromeExecutable(), (bin / "chromium").string());
  fs::remove(bin / "chromium");
  EXPECT_EQ(FindChromeExecutable(), "");
  ::setenv("PATH", old_path.c_str(), 1);
}

TEST(LaunchInBrowserTest, ChromeThenTheDefaultBrowserThenAnError) {
  const std::string url = "http://127.0.0.1:4000/";
  {
    FakeBrowsers browsers{.chrome = "/opt/chrome"};
    auto opened = LaunchInBrowser(url, browsers.Starter());
    ASSERT_TRUE(opened);
    EXPECT_TRUE(*opened);
    EXPECT_THAT(browsers.started, ElementsAre("/opt/chrome " + url));
  }
  {
    FakeBrowsers browsers{.chrome = "/opt/chrome", .chrome_fails = true};
    auto opened = LaunchInBrowser(url, browsers.Starter());
    ASSERT_TRUE(opened);
    EXPECT_FALSE(*opened);
    EXPECT_THAT(browsers.started, ElementsAre("/opt/chrome " + url, "xdg-open " + url));
  }
  {
    // With chrome left empty no Chrome start is attempted, so the error comes from xdg-open alone.
    FakeBrowsers browsers{.xdg_fails = true};
    auto opened = LaunchInBrowser(url, browsers.Starter());
    ASSERT_FALSE(opened);
    EXPECT_THAT(opened.error().message(), HasSubstr("브라우저 열기 실패: exec: not found"));
  }
  for (const std::string bad : {"", "file:///etc/passwd", "/tmp/x.desktop"}) {
    FakeBrowsers browsers;
    auto opened = LaunchInBrowser(bad, browsers.Starter());
    ASSERT_FALSE(opened) << bad;
    EXPECT_EQ(opened.error().message(), "유효한 URL이 지정되지 않았습니다");
    // An empty list shows that the URL was refused before either program was tried.
    EXPECT_TRUE(browsers.started.empty());
  }
}

TEST(ServeAndOpenTest, AFailedLaunchKeepsTheServerAndItsUrl) {
  ServerTable table;
  const fs::path root = TestHome() / "p";
  fs::create_directories(root);
  FakeBrowsers broken{.xdg_fails = true};
  core::Partial<PreviewOpened> failed = ServeAndOpen(table, root.string(), broken.Starter());
  ASSERT_TRUE(failed.error);
  ASSERT_TRUE(failed.has_value());
  FakeBrowsers working;
  core::Partial<PreviewOpened> opened = ServeAndOpen(table, root.string(), working.Starter());
  ASSERT_FALSE(opened.error);
  // The same URL from the second call shows that the failed launch left the table entry in place.
  EXPECT_EQ(opened.value.url, failed.value.url);
  EXPECT_FALSE(opened.value.chrome);
  EXPECT_THAT(working.started, ElementsAre("xdg-open " + opened.value.url));
}

}  // namespace
}  // namespace tavelund::preview
