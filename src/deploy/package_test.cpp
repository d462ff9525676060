#include "deploy/package.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>

#include "builder/build_failure.h"
#include "deploy/errors.h"
#include "deploy/testing/read_zip.h"
#include "support/error_matchers.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"
#include "workspace/copyright/errors.h"
#include "workspace/copyright/file_hash.h"

namespace tavelund::deploy {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Field;
using test_support::IsError;
using test_support::WriteText;
using workspace::copyright::CalculateFileHash;

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test_support::TestHome() / "project";
    WriteText(root_ / "dist" / "index.html", "<h1>분수 퀴즈</h1>");
    WriteText(root_ / "dist" / "assets" / "a.js", "console.log(1);");
  }
  core::Result<std::string> Pack(const PackSteps& steps = {}) { return PackageDistToZip(root_.string(), steps); }
  fs::path root_;
};

TEST_F(PackageTest, EntriesInWalkOrderThenTheInventory) {
  WriteText(root_ / "dist" / "한글" / "설명.txt", "안내");
  WriteText(root_ / "dist" / "sub" / "content-inventory.json", "{}");
  WriteText(root_ / "src" / "main.js", "not packed");
  auto zip = Pack();
  ASSERT_TRUE(zip) << zip.error().message();
  const auto entries = testing::ReadZip(*zip);
  EXPECT_THAT(entries, ElementsAre(Field(&testing::ReadEntry::name, "assets/a.js"),
                                   Field(&testing::ReadEntry::name, "index.html"),
                                   Field(&testing::ReadEntry::name, "sub/content-inventory.json"),
                                   Field(&testing::ReadEntry::name, "한글/설명.txt"),
                                   Field(&testing::ReadEntry::name, "content-inventory.json")));
  EXPECT_EQ(entries.back().content,
            R"({"files":{"assets/a.js":")" + CalculateFileHash("console.log(1);") +
                R"(","index.html":")" + CalculateFileHash("<h1>분수 퀴즈</h1>") +
                R"(","sub/content-inventory.json":")" + CalculateFileHash("{}") +
                R"(","한글/설명.txt":")" + CalculateFileHash("안내") +
                R"("},"kind":"artifact-inventory","rightsVerified":true})");
  for (const auto& entry : entries) EXPECT_TRUE(entry.crc_ok) << entry.name;

  auto again = Pack();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *zip) << "packing unchanged files gives the same bytes";
}

TEST_F(PackageTest, RefusesWhatWasNotInspectedAsItIs) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> plant;
    PackSteps steps;
    const core::Error* sentinel;
  };
  const auto edit = [this] { WriteText(root_ / "dist" / "index.html", "<h1>바뀜</h1>"); };
  const std::vector<Case> cases = {
      {"reserved name at the top", [](const fs::path& r) { WriteText(r / "dist" / ".content-manifest.json", "{}"); },
       {}, &ErrReservedMetadataFile},
      {"skipped folder inside dist", [](const fs::path& r) { WriteText(r / "dist" / "node_modules" / "x.js", "1"); },
       {}, &ErrChangedAfterInspection},
      {"edited while inspected", [](const fs::path&) {}, {.after_inspection = edit}, &ErrChangedDuringInspection},
      {"edited after inspection", [](const fs::path&) {}, {.after_second_manifest = edit},
       &ErrChangedAfterInspection},
      {"added after inspection", [](const fs::path&) {},
       {.after_second_manifest = [this] { WriteText(root_ / "dist" / "new.js", "1"); }}, &ErrChangedAfterInspection},
      {"backslash in a name", [](const fs::path& r) { WriteText(r / "dist" / "..\\x.js", "1"); }, {},
       &workspace::copyright::ErrUnsupportedArtifact},
      {"key in dist", [](const fs::path& r) { WriteText(r / "dist" / "k.js", "AKIAABCDEFGHIJKLMNOP"); }, {},
       &ErrSecretBlocked},
      {"link in dist", [](const fs::path& r) { fs::create_symlink("index.html", r / "dist" / "home.html"); }, {},
       &workspace::copyright::ErrSymlinkArtifact},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    SetUp();
    c.plant(root_);
    auto zip = Pack(c.steps);
    ASSERT_FALSE(zip);
    EXPECT_THAT(zip.error(), IsError(*c.sentinel));
  }
  // The link (the last case) is refused by the first manifest, naming it.
  EXPECT_EQ(Pack().error().message(),
            "symbolic link is not an inspectable artifact: " + (root_ / "dist" / "home.html").string());
}

TEST_F(PackageTest, AFileOverTheLimitIsRefusedBeforeAnythingIsHashed) {
  fs::resize_file(fs::path(root_ / "dist" / "assets" / "a.js"), std::uintmax_t{10} << 30);
  int steps_run = 0;
  auto zip = Pack({.after_inspection = [&] { ++steps_run; }});
  ASSERT_FALSE(zip);
  EXPECT_THAT(zip.error(), IsError(ErrDeployFileTooLarge));
  EXPECT_THAT(zip.error().message(), ::testing::EndsWith("파일 assets/a.js 의 크기 10240MB"));
  EXPECT_EQ(steps_run, 0);
}

TEST_F(PackageTest, EmptyOrMissingBuildOutput) {
  fs::remove_all(root_ / "dist");
  fs::create_directories(root_ / "dist");
  EXPECT_EQ(Pack().error(), ErrNothingToInspect) << "the inspection stops first";
  WriteText(root_ / "README.md", "# 안내");
  EXPECT_EQ(Pack().error(), ErrNothingToPack);

  // No dist and nothing to build it with: the build runner's error, wrapped.
  fs::remove_all(root_ / "dist");
  EXPECT_EQ(Pack().error().message(), "배포 전 자동 빌드 실패: 추천할 수 있는 빌드 명령이 없습니다");
  const core::Error build_failed = core::Error::New("빌드 실패");
  auto wrapped = Pack({.build = [&](const std::string&) { return build_failed; }});
  EXPECT_THAT(wrapped.error(), IsError(build_failed));
  auto built = Pack({.build = [this](const std::string& root) {
    EXPECT_EQ(root, root_.string());
    WriteText(root_ / "dist" / "index.html", "<p>built</p>");
    return core::Error();
  }});
  ASSERT_TRUE(built) << built.error().message();
  EXPECT_EQ(testing::ReadZip(*built).front().name, "index.html");
}

TEST_F(PackageTest, BuildsAgainOnlyWhenASourceIsNewerAndCanBeBuilt) {
  const auto age = [](const fs::path& path, long seconds_ago) {
    const struct timespec times[2] = {{::time(nullptr) - seconds_ago, 0}, {::time(nullptr) - seconds_ago, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  };
  int builds = 0;
  const PackSteps counting{.build = [&](const std::string&) {
    ++builds;
    return core::Error();
  }};
  // Output nobody can rebuild (no index.html, no build script) is packed as it is.
  WriteText(root_ / "notes.md", "# 메모");
  ASSERT_TRUE(Pack(counting));
  EXPECT_EQ(builds, 0);

  // index.html makes the project buildable; saved after the output, it calls for a build.
  for (const char* built : {"dist/index.html", "dist/assets/a.js", "dist/assets", "dist"}) age(root_ / built, 100);
  WriteText(root_ / "index.html", "<h1>분수 퀴즈 (고침)</h1>");
  age(root_ / "notes.md", 200);
  auto rebuilt = PackageDistToZip(root_.string(), {.build = [&](const std::string& root) {
    ++builds;
    WriteText(fs::path(root) / "dist" / "index.html", "<h1>분수 퀴즈 (고침)</h1>");
    return core::Error();
  }});
  ASSERT_TRUE(rebuilt) << rebuilt.error().message();
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(testing::ReadZip(*rebuilt)[1].content, "<h1>분수 퀴즈 (고침)</h1>");

  // Nothing saved since: no build.
  ASSERT_TRUE(Pack(counting));
  EXPECT_EQ(builds, 1);

  // A failed build keeps its explanation and the failure the interface keys on.
  age(root_ / "dist" / "index.html", 100);
  age(root_ / "dist" / "assets" / "a.js", 100);
  const core::Error run = core::Error::New("exit status 127");
  auto failed = Pack({.build = [&](const std::string&) {
    return builder::FailureError("exit status 127",
                                 {.code = std::string(builder::kFailureMissingProgram), .program = "go",
                                  .explanation = builder::MissingProgramExplanation("go"),
                                  .outputTail = "/bin/sh: 1: go: not found"},
                                 {run});
  }});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "배포 전 자동 빌드 실패: exit status 127 (" + builder::MissingProgramExplanation("go") + ")");
  EXPECT_THAT(failed.error(), IsError(run));
  ASSERT_NE(builder::FailureOf(failed.error()), nullptr);
  EXPECT_EQ(builder::FailureOf(failed.error())->outputTail, "/bin/sh: 1: go: not found");
}

}  // namespace
}  // namespace tavelund::deploy
