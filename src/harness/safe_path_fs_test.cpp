/*
 * Exercises RootedFolder on a real folder with a file placed beside it as the thing that must stay
 * untouched. Each test plants links, FIFOs or permission bits on disk, runs an operation through a
 * newly opened root and then inspects the disk directly. Targets pass through Locate first, so
 * refusals caused by links come from the operation and not from the lexical check.
 */
#include "harness/safe_path_fs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files.h"
#include "harness/errors.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"

namespace tavelund::harness {
namespace {

namespace fs = std::filesystem;
using test_support::ReadAll;
using test_support::WriteText;

class RootedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText(root_ / "plan.md", "old plan");
    WriteText(outside_, "outside");
  }
  RootedFolder Root() { return RootedFolder::Open(root_.string()).value(); }
  RootedPath At(std::string_view target) { return Root().Locate(target).value(); }
  // lstat reports on the entry itself, so a link would not be mistaken for the file it points to.
  mode_t Mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
  }

  const fs::path root_ = test_support::TestHome() / "project";
  const fs::path outside_ = test_support::TestHome() / "outside.md";
};

TEST_F(RootedFolderTest, ReplaceKeepsAPrivateFilePrivateAndGivesNewFilesTheDefault) {
  ASSERT_EQ(::chmod((root_ / "plan.md").c_str(), 0600), 0);
  ASSERT_FALSE(Root().ReplaceFile(At("plan.md"), "new plan"));
  EXPECT_EQ(ReadAll(root_ / "plan.md"), "new plan");
  EXPECT_EQ(Mode(root_ / "plan.md"), 0600u);

  // No file stands here yet, so the default mode applies, and it is expected exactly whatever the
  // umask is.
  ASSERT_FALSE(Root().ReplaceFile(At("fresh.md"), "fresh"));
  EXPECT_EQ(Mode(root_ / "fresh.md"), 0644u);
  // The two entries are plan.md and fresh.md; a leftover temporary would make three.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), {}), 2) << "no temporary file left";
}

TEST_F(RootedFolderTest, ReplaceSwapsOutALinkInsteadOfWritingThroughIt) {
  ASSERT_EQ(::symlink(outside_.c_str(), (root_ / "linked.md").c_str()), 0);
  ASSERT_FALSE(Root().ReplaceFile(At("linked.md"), "mine"));
  EXPECT_EQ(ReadAll(outside_), "outside");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root_ / "linked.md")));
  EXPECT_EQ(ReadAll(root_ / "linked.md"), "mine");

  // "up/outside.md" is lexically inside the root, so Locate accepts it. The refusal comes when the
  // parent "up" is opened and leads out.
  ASSERT_EQ(::symlink(test_support::TestHome().c_str(), (root_ / "up").c_str()), 0);
  EXPECT_EQ(Root().ReplaceFile(At("up/outside.md"), "x"), ErrOutsideRoot);
  EXPECT_EQ(Root().ReplaceFile(At("."), "x").message(), "open " + root_.string() + ": invalid argument");
  EXPECT_EQ(ReadAll(outside_), "outside");
}

TEST_F(RootedFolderTest, WritingToAFifoFailsAtOnceWithoutWritingOrWaiting) {
  ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0644), 0);
  EXPECT_EQ(Root().WriteFile(At("pipe"), "x"), ErrNotRegularFile) << "no reader: refused, not blocked";
  // O_EXCL reports the existing name before the kind of file matters, hence a different error from
  // WriteFile's.
  EXPECT_EQ(Root().CreateNewFile(At("pipe"), "x").message(), "open " + (root_ / "pipe").string() + ": file exists");
}

TEST_F(RootedFolderTest, TheRootMustExistUnlessAskedToCreateIt) {
  const fs::path missing = test_support::TestHome() / "new" / "project";
  EXPECT_EQ(RootedFolder::Open(missing.string()).error().message(),
            "open " + missing.string() + ": no such file or directory");
  ASSERT_TRUE(RootedFolder::OpenOrCreate(missing.string()));
  EXPECT_TRUE(fs::is_directory(missing));
  // The explicit length 3 keeps the leading NUL; built from a plain C string, the suffix would be
  // empty.
  EXPECT_EQ(RootedFolder::Open(std::string(root_.string() + std::string("\0/x", 3))).error(), ErrPathHasNul);
  EXPECT_EQ(Root().RemoveTree(At(".")).message(), "remove " + root_.string() + ": invalid argument");
}

}  // namespace
}  // namespace tavelund::harness
