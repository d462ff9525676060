#include "core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_home.h"

namespace tavelund::core {
namespace {

namespace fs = std::filesystem;

TEST(FilesTest, ErrorsReadLikeTheSystemsOwn) {
  const fs::path missing = test_support::TestHome() / "missing.txt";
  auto read = ReadWholeFile(missing);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), "open " + missing.string() + ": no such file or directory");
  EXPECT_TRUE(IsNotExist(read.error()));

  ASSERT_FALSE(WriteWholeFile(test_support::TestHome() / "file", "x"));
  const Error err = MakeDirs(test_support::TestHome() / "file" / "sub");
  EXPECT_EQ(err.message(), "mkdir " + (test_support::TestHome() / "file").string() + ": not a directory");
  EXPECT_FALSE(IsNotExist(err));
}

TEST(FilesTest, AtomicWriteReplacesContentAndLeavesNoTemporaryFile) {
  const fs::path target = test_support::TestHome() / "list.json";
  ASSERT_FALSE(WriteWholeFile(target, "old"));
  ASSERT_FALSE(WriteFileAtomic(target, "new content"));
  EXPECT_EQ(ReadWholeFile(target).value(), "new content");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(std::distance(fs::directory_iterator(test_support::TestHome()), fs::directory_iterator()), 1);

  const Error failed = WriteFileAtomic(test_support::TestHome() / "absent" / "x.json", "data");
  EXPECT_TRUE(IsNotExist(failed)) << failed.message();
}

TEST(FilesTest, MakeDirsCreatesParentsAndAcceptsExistingFolders) {
  const fs::path deep = test_support::TestHome() / "a" / "b" / "c";
  ASSERT_FALSE(MakeDirs(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_FALSE(MakeDirs(deep));
}

}  // namespace
}  // namespace tavelund::core
