/*
 * Runs the read, write and create operations against real files below a test home folder.
 * FileOpsTest makes an empty project for each test, and FileOpsLinkTest adds a folder beside it
 * with links leading there. The refusal tests check the returned error and then the disk, since an
 * operation could report a refusal and still have changed something. A core::Error is true when it
 * holds an error, so ASSERT_FALSE around a write means success, while a Result is true when it
 * holds a value.
 */
#include "workspace/file_ops.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files.h"
#include "harness/errors.h"
#include "support/temp_home.h"
#include "workspace/errors.h"
#include "support/error_matchers.h"

namespace tavelund::workspace {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

class FileOpsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(core::MakeDirs(root_)); }
  const fs::path root_ = test_support::TestHome() / "project";
  // Built from root_, so it must stay declared after it: members are initialised in declaration
  // order.
  const std::string root_text_ = root_.string();
};

TEST_F(FileOpsTest, WriteCreatesParentsAndReadReturnsTheExactBytes) {
  // The length is explicit because a plain literal would stop at the NUL after 6 bytes. Here the
  // Korean syllable takes 3, "1\r\n" 3, the NUL 1, "binary" 6 and the last byte 1, which makes 14.
  const std::string content("줄1\r\n\0binary\xff", 14);
  ASSERT_FALSE(WriteFile(root_text_, "a/b/c.txt", content));
  EXPECT_EQ(ReadFile(root_text_, "a/b/c.txt").value(), content);
  EXPECT_EQ(ReadFile(root_text_, (root_ / "a/b/c.txt").string()).value(), content)
      << "an absolute path inside the root is fine";
  // Shorter than the 14 bytes before it, so leftovers of the old content would show if the file
  // were not truncated.
  ASSERT_FALSE(WriteFile(root_text_, "a/b/c.txt", "short"));
  EXPECT_EQ(ReadFile(root_text_, "a/b/c.txt").value(), "short");
}

TEST_F(FileOpsTest, ReadRefusesFoldersAndFilesOverFiveMebibytes) {
  ASSERT_FALSE(CreateFolder(root_text_, "folder"));
  EXPECT_EQ(ReadFile(root_text_, "folder").error(), ErrIsDirectory);
  // The limit is inclusive: 5,242,880 bytes can be read and one more is refused. Writing has no
  // such limit, which lets the test create the larger file.
  ASSERT_FALSE(WriteFile(root_text_, "limit.bin", std::string(kMaxReadFileBytes, 'a')));
  EXPECT_TRUE(ReadFile(root_text_, "limit.bin"));
  ASSERT_FALSE(WriteFile(root_text_, "over.bin", std::string(kMaxReadFileBytes + 1, 'a')));
  EXPECT_EQ(ReadFile(root_text_, "over.bin").error(), ErrFileTooLarge);
  EXPECT_THAT(ReadFile(root_text_, "missing.txt").error().message(),
              ::testing::EndsWith("missing.txt: no such file or directory"));
}

TEST_F(FileOpsTest, CreateFileIsExclusiveAndCreateFolderIsIdempotent) {
  ASSERT_FALSE(WriteFile(root_text_, "keep.txt", "original"));
  EXPECT_EQ(CreateFile(root_text_, "keep.txt"), ErrFileExists);
  EXPECT_EQ(ReadFile(root_text_, "keep.txt").value(), "original");
  ASSERT_FALSE(CreateFile(root_text_, "new/empty.txt"));
  EXPECT_EQ(ReadFile(root_text_, "new/empty.txt").value(), "");
  // "new" already exists as the parent made for new/empty.txt.
  EXPECT_FALSE(CreateFolder(root_text_, "new"));
  EXPECT_THAT(CreateFolder(root_text_, "keep.txt").message(), StartsWith("mkdir "));
}

TEST_F(FileOpsTest, PathsLeavingTheRootAreRefusedAndNothingIsTouched) {
  const std::string outside = (test_support::TestHome() / "outside.txt").string();
  // Covers climbing with either slash, climbing out after entering a subfolder, an absolute path
  // outside, a drive prefix, a home shorthand and the empty path.
  for (const std::string& bad : {std::string("../outside.txt"), std::string("..\\outside.txt"),
                                 std::string("sub/../../outside.txt"), outside, std::string("c:evil"),
                                 std::string("~/outside.txt"), std::string("")}) {
    const core::Error errors[] = {WriteFile(root_text_, bad, "x"), CreateFile(root_text_, bad),
                                  CreateFolder(root_text_, bad), ReadFile(root_text_, bad).error()};
    for (const core::Error& err : errors) {
      EXPECT_THAT(err.message(), StartsWith("safepath violation: ")) << bad;
      EXPECT_THAT(err, test_support::IsError(harness::ErrOutsideRoot)) << bad;
    }
  }
  EXPECT_FALSE(fs::exists(outside));
  // Counts the home's entries, so a stray file is noticed even under a name other than
  // outside.txt.
  EXPECT_EQ(std::distance(fs::directory_iterator(test_support::TestHome()), {}), 1) << "only the project";
}

TEST_F(FileOpsTest, ANulInThePathOrTheRootIsRefusedAndTheShorterNameIsUntouched) {
  ASSERT_FALSE(WriteFile(root_text_, "README.md", "teacher's text"));
  // "README.md" is 9 bytes, the NUL 1 and ".bak" 4, so 14 in all. A C call given this string would
  // act on README.md, which is why that file's text is compared at the end.
  const std::string cut("README.md\0.bak", 14);
  const std::string cut_folder("docs\0/x", 8);
  const std::string cut_root = root_text_ + std::string("\0/elsewhere", 11);
  // The last two calls carry the NUL in the root instead of the relative path.
  const core::Error errors[] = {WriteFile(root_text_, cut, "overwritten"), CreateFile(root_text_, cut),
                                CreateFolder(root_text_, cut_folder), ReadFile(root_text_, cut).error(),
                                WriteFile(cut_root, "README.md", "overwritten"), ReadFile(cut_root, "README.md").error()};
  for (const core::Error& err : errors) {
    EXPECT_THAT(err, test_support::IsError(harness::ErrPathHasNul)) << err.message();
    EXPECT_THAT(err.message(), StartsWith("safepath violation: "));
  }
  EXPECT_EQ(ReadFile(root_text_, "README.md").value(), "teacher's text");
  EXPECT_FALSE(fs::exists(root_ / "docs"));
}

// A project copied or unzipped with links in it, or given links by an agent.
class FileOpsLinkTest : public FileOpsTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, because the file and the links below are placed in the project
    // folder it creates.
    FileOpsTest::SetUp();
    ASSERT_FALSE(core::MakeDirs(outside_));
    ASSERT_FALSE(core::WriteWholeFile(outside_ / "secret.txt", "secret"));
    ASSERT_FALSE(core::WriteWholeFile(root_ / "inside.txt", "inside"));
    // A relative target is resolved from the folder holding the link, so "../outside/secret.txt"
    // reaches the same file as the absolute link. "dangling" points to a file that does not exist,
    // and "fine_link" stays inside the project.
    for (const auto& [target, name] : std::initializer_list<std::pair<fs::path, const char*>>{
             {outside_ / "secret.txt", "abs_link"},
             {"../outside/secret.txt", "rel_link"},
             {"../outside/new.txt", "dangling"},
             {outside_, "out_dir"},
             {"/etc", "etc"},
             {"inside.txt", "fine_link"}}) {
      ASSERT_EQ(::symlink(target.c_str(), (root_ / name).c_str()), 0) << name;
    }
  }
  const fs::path outside_ = test_support::TestHome() / "outside";
};

TEST_F(FileOpsLinkTest, EveryOperationRefusesALinkThatLeavesTheProject) {
  const auto refused = [](const core::Error& err, std::string_view what) {
    EXPECT_THAT(err, test_support::IsError(harness::ErrOutsideRoot)) << what << ": " << err.message();
    EXPECT_THAT(err.message(), StartsWith("safepath violation: ")) << what;
  };
  // The first two paths end in a link; the other two pass through a linked folder to an ordinary
  // file.
  for (const char* path : {"abs_link", "rel_link", "out_dir/secret.txt", "etc/passwd"}) {
    refused(ReadFile(root_text_, path).error(), path);
    refused(WriteFile(root_text_, path, "x"), path);
  }
  // Following this link would create new.txt outside, although there is nothing there yet to
  // overwrite.
  refused(WriteFile(root_text_, "dangling", "x"), "dangling");
  refused(WriteFile(root_text_, "out_dir/sub/new.txt", "x"), "write through a folder link");
  refused(CreateFile(root_text_, "out_dir/new.txt"), "create");
  refused(CreateFolder(root_text_, "out_dir/new"), "folder");
  refused(CreateFolder(root_text_, "out_dir/new/deeper"), "folders");

  EXPECT_EQ(core::ReadWholeFile(outside_ / "secret.txt").value(), "secret");
  // The one entry is secret.txt, written in SetUp.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside_), {}), 1) << "nothing made outside";
  EXPECT_EQ(ReadFile(root_text_, "fine_link").value(), "inside") << "links inside the project still work";
}

TEST_F(FileOpsTest, OnlyRegularFilesAreReadOrWrittenAndNothingWaits) {
  // A plain open of a FIFO waits for the other end, so a regression here would show as a hanging
  // test rather than a failed comparison.
  ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0644), 0);
  EXPECT_EQ(ReadFile(root_text_, "pipe").error(), ErrNotRegularFile) << "no writer: must not hang";
  EXPECT_EQ(WriteFile(root_text_, "pipe", "x"), ErrNotRegularFile) << "no reader: must not hang";
  // A root that names a system folder reaches devices; an endless one is never read.
  EXPECT_EQ(ReadFile("/dev", "zero").error(), ErrNotRegularFile);
  // Devices report a size of 0 and would pass a size limit, so it is the check of the file's kind
  // that must refuse them.
  EXPECT_EQ(ReadFile("/dev", "null").error(), ErrNotRegularFile);
}

}  // namespace
}  // namespace tavelund::workspace
