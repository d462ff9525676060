#include "core/files.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/unique_fd.h"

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

TEST(FilesTest, APathWithANulIsRefusedAndTheShorterPathIsLeftAlone) {
  const fs::path real = test_support::TestHome() / "README.md";
  ASSERT_FALSE(WriteWholeFile(real, "teacher's text"));
  const fs::path cut(real.string() + std::string("\0.bak", 5));
  for (const Error& err : {WriteWholeFile(cut, "x"), WriteFileAtomic(cut, "x"), CreateNewFile(cut, "x"),
                           MakeDirs(cut), ReadWholeFile(cut).error()}) {
    EXPECT_THAT(err.message(), ::testing::EndsWith("README.md\\0.bak: invalid argument"));
  }
  EXPECT_EQ(ReadWholeFile(real).value(), "teacher's text");
}

TEST(FilesTest, ReadUpToStopsJustPastTheLimitEvenWhenTheFileGrowsAfterItsSizeWasRead) {
  const fs::path path = test_support::TestHome() / "growing.bin";
  ASSERT_FALSE(WriteWholeFile(path, "small"));
  UniqueFd reader(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(reader.valid());
  struct stat info {};
  ASSERT_EQ(::fstat(reader.get(), &info), 0);
  ASSERT_EQ(info.st_size, 5) << "the size a caller would have checked";
  ASSERT_FALSE(WriteWholeFile(path, std::string(1 << 20, 'x')));  // swapped in after the check
  Result<std::string> read = ReadUpTo(reader.get(), 1000, path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), 1001u);

  UniqueFd zero(::open("/dev/zero", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(zero.valid());
  EXPECT_EQ(ReadUpTo(zero.get(), 4096, "/dev/zero")->size(), 4097u) << "an endless device ends here";
}

TEST(FilesTest, CreateNewFileNeverReplacesAnything) {
  const fs::path path = test_support::TestHome() / "projects.json";
  ASSERT_FALSE(CreateNewFile(path, "[]"));
  const Error again = CreateNewFile(path, "[lost]");
  EXPECT_THAT(again.message(), ::testing::EndsWith(": file exists"));
  EXPECT_EQ(ReadWholeFile(path).value(), "[]");
}

TEST(FilesTest, LeftoversOfAtomicWritesAreRemovedAndNothingElse) {
  const fs::path list = test_support::TestHome() / "projects.json";
  ASSERT_FALSE(WriteWholeFile(list, "[]"));
  for (const char* name : {".projects.json.tmp-abc123", ".projects.json.tmp-zzzzzz", ".other.json.tmp-abc123",
                           "projects.json.lock"}) {
    ASSERT_FALSE(WriteWholeFile(test_support::TestHome() / name, "x"));
  }
  ASSERT_FALSE(RemoveAtomicWriteLeftovers(list));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(test_support::TestHome())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_THAT(left, ::testing::ElementsAre(".other.json.tmp-abc123", "projects.json", "projects.json.lock"));
  EXPECT_FALSE(RemoveAtomicWriteLeftovers(test_support::TestHome() / "absent" / "projects.json"));
}

}  // namespace
}  // namespace tavelund::core
