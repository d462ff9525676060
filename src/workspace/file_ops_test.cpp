#include "workspace/file_ops.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/files.h"
#include "harness/errors.h"
#include "support/temp_home.h"
#include "workspace/errors.h"

namespace tavelund::workspace {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

class FileOpsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(core::MakeDirs(root_)); }
  const fs::path root_ = test_support::TestHome() / "project";
  const std::string root_text_ = root_.string();
};

TEST_F(FileOpsTest, WriteCreatesParentsAndReadReturnsTheExactBytes) {
  const std::string content("줄1\r\n\0binary\xff", 14);
  ASSERT_FALSE(WriteFile(root_text_, "a/b/c.txt", content));
  EXPECT_EQ(ReadFile(root_text_, "a/b/c.txt").value(), content);
  EXPECT_EQ(ReadFile(root_text_, (root_ / "a/b/c.txt").string()).value(), content)
      << "an absolute path inside the root is fine";
  ASSERT_FALSE(WriteFile(root_text_, "a/b/c.txt", "short"));
  EXPECT_EQ(ReadFile(root_text_, "a/b/c.txt").value(), "short");
}

TEST_F(FileOpsTest, ReadRefusesFoldersAndFilesOverFiveMebibytes) {
  ASSERT_FALSE(CreateFolder(root_text_, "folder"));
  EXPECT_EQ(ReadFile(root_text_, "folder").error(), ErrIsDirectory);
  ASSERT_FALSE(WriteFile(root_text_, "limit.bin", std::string(kMaxReadFileBytes, 'a')));
  EXPECT_TRUE(ReadFile(root_text_, "limit.bin"));
  ASSERT_FALSE(WriteFile(root_text_, "over.bin", std::string(kMaxReadFileBytes + 1, 'a')));
  EXPECT_EQ(ReadFile(root_text_, "over.bin").error(), ErrFileTooLarge);
  EXPECT_THAT(ReadFile(root_text_, "missing.txt").error().message(), StartsWith("stat "));
}

TEST_F(FileOpsTest, CreateFileIsExclusiveAndCreateFolderIsIdempotent) {
  ASSERT_FALSE(WriteFile(root_text_, "keep.txt", "original"));
  EXPECT_EQ(CreateFile(root_text_, "keep.txt"), ErrFileExists);
  EXPECT_EQ(ReadFile(root_text_, "keep.txt").value(), "original");
  ASSERT_FALSE(CreateFile(root_text_, "new/empty.txt"));
  EXPECT_EQ(ReadFile(root_text_, "new/empty.txt").value(), "");
  EXPECT_FALSE(CreateFolder(root_text_, "new"));
  EXPECT_THAT(CreateFolder(root_text_, "keep.txt").message(), StartsWith("mkdir "));
}

TEST_F(FileOpsTest, PathsLeavingTheRootAreRefusedAndNothingIsTouched) {
  const std::string outside = (test_support::TestHome() / "outside.txt").string();
  for (const std::string& bad : {std::string("../outside.txt"), std::string("..\\outside.txt"),
                                 std::string("sub/../../outside.txt"), outside, std::string("c:evil"),
                                 std::string("~/outside.txt"), std::string("")}) {
    const core::Error errors[] = {WriteFile(root_text_, bad, "x"), CreateFile(root_text_, bad),
                                  CreateFolder(root_text_, bad), ReadFile(root_text_, bad).error()};
    for (const core::Error& err : errors) {
      EXPECT_THAT(err.message(), StartsWith("safepath violation: ")) << bad;
      EXPECT_TRUE(Is(err, harness::ErrOutsideRoot)) << bad;
    }
  }
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(std::distance(fs::directory_iterator(test_support::TestHome()), {}), 1) << "only the project";
}

}  // namespace
}  // namespace tavelund::workspace
