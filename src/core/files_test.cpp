/*
 * Runs the file helpers against real files, mostly under TestHome, and checks both their results
 * and their exact error texts. Two conventions drive the assertions: an Error is true when
 * something failed, so ASSERT_FALSE around a write means it succeeded, while a Result is true when
 * it holds a value. The entry count and the listing checked below need a folder that starts empty.
 * The window tests share one helper that writes a text, reads it back in windows and returns those
 * as strings, so expectations can be plain lists.
 */
#include "core/files.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
  // The parent is a plain file, so the message names that file and not the "sub" below it. This
  // failure must stay distinct from a missing path, which is what IsNotExist reports.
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
  // The mask drops the file-type bits that st_mode also carries, leaving the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  // One entry means the target alone is left; a forgotten temporary file would make it two.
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
  // The length 5 covers the NUL and the four characters of ".bak"; without it the literal would
  // end at once and add nothing. A system call that takes a C string would see only README.md, the
  // real file.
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
  // The descriptor opened earlier must see the new 1 MiB, so this relies on WriteWholeFile
  // rewriting the same file in place; a rename would leave the reader on the old five bytes.
  ASSERT_FALSE(WriteWholeFile(path, std::string(1 << 20, 'x')));  // swapped in after the check
  Result<std::string> read = ReadUpTo(reader.get(), 1000, path);
  ASSERT_TRUE(read);
  // The one byte beyond 1000 lets a caller tell a file that was cut from one that fits exactly.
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
  // Only the first two may go: they carry this list's own name and the ".tmp-" part. Another
  // file's leftover and the lock file look similar but must survive.
  for (const char* name : {".projects.json.tmp-abc123", ".projects.json.tmp-zzzzzz", ".other.json.tmp-abc123",
                           "projects.json.lock"}) {
    ASSERT_FALSE(WriteWholeFile(test_support::TestHome() / name, "x"));
  }
  ASSERT_FALSE(RemoveAtomicWriteLeftovers(list));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(test_support::TestHome())) left.push_back(entry.path().filename());
  // Directory order is unspecified, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_THAT(left, ::testing::ElementsAre(".other.json.tmp-abc123", "projects.json", "projects.json.lock"));
  // A folder that does not exist holds no leftovers, which counts as success.
  EXPECT_FALSE(RemoveAtomicWriteLeftovers(test_support::TestHome() / "absent" / "projects.json"));
}

// The windows ReadInWindows shows for `content` with `shape`, as texts; "|" after a last one.
std::vector<std::string> Windows(const std::string& content, WindowShape shape, std::size_t stop_after = 0) {
  const fs::path path = test_support::TestHome() / "windows.txt";
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
  // helper returns one.
  EXPECT_FALSE(WriteWholeFile(path, content));
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::vector<std::string> seen;
  const Error err = ReadInWindows(fd.get(), path, shape, [&](std::string_view window, bool last) {
    seen.push_back(std::string(window) + (last ? "|" : ""));
    // Asked after the push, so stop_after = 1 ends the reading once one window is stored; 0 reads
    // to the end. An early stop must not come back as an error.
    return stop_after == 0 || seen.size() < stop_after;
  });
  EXPECT_FALSE(err) << err.message();
  return seen;
}

TEST(ReadInWindowsTest, LinesArriveWholeAndLongLinesOverlap) {
  const WindowShape shape{.window = 8, .overlap = 3};
  struct Case {
    std::string name;
    std::string content;
    std::vector<std::string> windows;
  };
  // A full window cannot know that the text ends there, so "01234567" is followed by a last window
  // holding only the repeated "567". The last window is not cut at a line feed: "ghijk\nl" stays
  // in one piece.
  const std::vector<Case> cases = {
      {"empty file", "", {"|"}},
      {"shorter than a window", "ab\ncd", {"ab\ncd|"}},
      // Cut after the last line feed; the partial line starts the next window.
      {"lines", "abc\ndef\nghijk\nl", {"abc\ndef\n", "ghijk\nl|"}},
      // No line feed: cut at the window's end, the next window repeats the last three bytes.
      {"one long line", "0123456789abcdef", {"01234567", "56789abc", "abcdef|"}},
      {"long line after a short one", "a\n0123456789", {"a\n", "01234567", "56789|"}},
      {"exactly one window", "01234567", {"01234567", "567|"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Windows(c.content, shape), c.windows) << c.name;
  }
  EXPECT_EQ(Windows("abc\ndef\nghijk\nl", shape, 1), std::vector<std::string>{"abc\ndef\n"})
      << "returning false stops the reading";
}

TEST(ReadInWindowsTest, EveryShortTextIsSeenWholeWhereverItLies) {
  // A needle at every position of a long line and of a file of short lines.
  const std::string needle = "Creative Commons";
  // The needle has 16 bytes and the overlap is 20, so a match cut by a window's end lies whole in
  // the next one. The step of 7 shifts the needle against the 64-byte windows.
  for (const std::string& filler : {std::string(300, 'x'), std::string("line\n")}) {
    for (std::size_t at = 0; at < 300; at += 7) {
      std::string content;
      while (content.size() < at) content += filler;
      content = content.substr(0, at) + needle + std::string(100, 'y');
      bool found = false;
      for (const std::string& window : Windows(content, {.window = 64, .overlap = 20})) {
        found = found || window.find(needle) != std::string::npos;
      }
      EXPECT_TRUE(found) << at;
    }
  }
}

TEST(ReadUpToTest, StopsOneBytePastTheLimitWhateverTheFileClaims) {
  const fs::path path = test_support::TestHome() / "sparse";
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  ASSERT_EQ(::ftruncate(fd.get(), off_t{8} << 30), 0) << "an 8 GiB sparse file";
  auto head = ReadUpTo(fd.get(), 100, path);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->size(), 101u);
  // The old text is 11 bytes long, the same as the expected result, so only the NUL bytes prove
  // that it was replaced.
  std::string reused = "old content";
  ASSERT_FALSE(ReadUpToInto(fd.get(), 10, path, reused));
  EXPECT_EQ(reused, std::string(11, '\0'));
}

}  // namespace
}  // namespace tavelund::core
