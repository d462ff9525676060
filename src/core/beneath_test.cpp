/*
 * Runs OpenBeneath, MakeDirsBeneath and RemoveTreeBeneath on real folders holding symbolic links,
 * and checks both the returned value and what is left on disk. Each fixture builds a root and an
 * outside folder side by side, then keeps the root open, since the functions take a descriptor to
 * start from. The opening and creating tests run once per resolver with the same expectations, so
 * a difference between the kernel's answer and the hand walk shows up as a failure. Removal takes
 * no resolver and has a plain fixture.
 */
#include "core/beneath.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/files.h"
#include "core/unique_fd.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"

namespace tavelund::core {
namespace {

namespace fs = std::filesystem;
using test_support::ReadAll;
using test_support::WriteText;
using ::testing::ElementsAre;

std::string Describe(int rc) { return rc >= 0 ? "a descriptor" : std::strerror(-rc); }

// A failed read becomes a text that no case expects, so the comparison reports it instead of an
// error being dereferenced.
std::string ReadFd(int fd) {
  Result<std::string> text = ReadUpTo(fd, 1024, "fd");
  return text ? *text : "<unreadable>";
}

// A project folder with links that stay inside it and links that lead out of it, next to an
// outside folder that must never be read, written or removed through them.
class BeneathTest : public ::testing::TestWithParam<BeneathResolver> {
 protected:
  void SetUp() override {
    WriteText(root_ / "a.txt", "a");
    WriteText(root_ / "sub" / "b.txt", "b");
    WriteText(outside_ / "secret.txt", "secret");
    Link("sub/b.txt", "in_link");
    // A link's target is resolved from the folder holding the link, so this ".." climbs from sub
    // to the root and stays inside. The same ".." in a link at the top, as in up_link, leaves it.
    Link("../a.txt", "sub/back");
    Link("sub", "dir_link");
    Link("../outside/secret.txt", "up_link");
    Link(outside_ / "secret.txt", "abs_link");
    Link("../outside", "out_dir");
    // The target does not exist, so an O_CREAT that followed this link would make a new file in
    // the outside folder.
    Link("../outside/new.txt", "dangling_out");
    Link("loop", "loop");
    // The absolute target is refused at its leading slash, before /proc is looked at, which is why
    // the table expects -EXDEV here and not -ELOOP.
    Link("/proc/self/root/etc/passwd", "magic");
    root_fd_.Reset(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root_fd_.valid());
  }
  // A failed ASSERT returns from this helper only, so SetUp carries on; GoogleTest then skips the
  // test body because a fatal failure was recorded.
  void Link(const fs::path& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), (root_ / name).c_str()), 0) << name;
  }
  int Open(std::string_view relative, int flags, mode_t mode = 0) {
    return OpenBeneath(root_fd_.get(), relative, flags, mode, GetParam());
  }
  // Sorted because directory_iterator gives no fixed order, while ElementsAre compares position by
  // position.
  std::vector<std::string> OutsideEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(outside_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  const fs::path root_ = test_support::TestHome() / "root";
  const fs::path outside_ = test_support::TestHome() / "outside";
  UniqueFd root_fd_;
};

TEST_P(BeneathTest, ReadsInsideAndRefusesEveryWayOut) {
  struct Case {
    std::string relative;
    int expected;  // 0: opens, and the content read must be `content`
    std::string content;
  };
  // In the walk, "sub/../a.txt" enters sub, drops it again and opens a.txt at the root, while the
  // second ".." of "sub/../../outside/secret.txt" finds no folder left to drop and gives -EXDEV.
  // The NUL case needs its length of 10: cut at the NUL it would read "a.txt" and open.
  const Case cases[] = {
      {"a.txt", 0, "a"},
      {"sub/b.txt", 0, "b"},
      {"sub/../a.txt", 0, "a"},
      {"in_link", 0, "b"},
      {"sub/back", 0, "a"},
      {"dir_link/b.txt", 0, "b"},
      {"dir_link/back", 0, "a"},
      {"../outside/secret.txt", -EXDEV, ""},
      {"sub/../../outside/secret.txt", -EXDEV, ""},
      {(outside_ / "secret.txt").string(), -EXDEV, ""},
      {"up_link", -EXDEV, ""},
      {"abs_link", -EXDEV, ""},
      {"out_dir/secret.txt", -EXDEV, ""},
      {"magic", -EXDEV, ""},
      {"loop", -ELOOP, ""},
      {"missing.txt", -ENOENT, ""},
      {"a.txt/x", -ENOTDIR, ""},
      {std::string("a.txt\0.bak", 10), -EINVAL, ""},
  };
  for (const Case& c : cases) {
    const int fd = Open(c.relative, O_RDONLY);
    // The raw value stays in fd because the checks need the exact -errno; the owner gets only real
    // descriptors and closes them at the end of each round.
    UniqueFd owned(fd >= 0 ? fd : -1);
    if (c.expected == 0) {
      ASSERT_GE(fd, 0) << c.relative << ": " << Describe(fd);
      EXPECT_EQ(ReadFd(fd), c.content) << c.relative;
    } else {
      EXPECT_EQ(fd, c.expected) << c.relative << ": got " << Describe(fd);
    }
  }
}

TEST_P(BeneathTest, CreatingNeverLandsOutside) {
  EXPECT_EQ(Open("dangling_out", O_WRONLY | O_CREAT, 0644), -EXDEV);
  EXPECT_EQ(Open("out_dir/new.txt", O_WRONLY | O_CREAT, 0644), -EXDEV);
  // O_TRUNC would empty the outside file during the open itself, so the content check below
  // matters as much as the return value.
  EXPECT_EQ(Open("up_link", O_WRONLY | O_TRUNC), -EXDEV);
  EXPECT_EQ(Open("in_link", O_WRONLY | O_CREAT | O_EXCL, 0644), -EEXIST)
      << "an exclusive create follows no link";
  EXPECT_THAT(OutsideEntries(), ElementsAre("secret.txt"));
  EXPECT_EQ(ReadAll(outside_ / "secret.txt"), "secret");

  // O_EXCL bars a link only as the last name; dir_link is on the way, so it is followed and the
  // file lands in sub.
  UniqueFd made(Open("dir_link/new.txt", O_WRONLY | O_CREAT | O_EXCL, 0600));
  ASSERT_TRUE(made.valid());
  EXPECT_TRUE(fs::exists(root_ / "sub" / "new.txt"));
}

TEST_P(BeneathTest, MakeDirsReportsWhatItMadeAndStopsAtLinksOut) {
  std::vector<std::string> created;
  UniqueFd deep(MakeDirsBeneath(root_fd_.get(), "x/y/z", 0755, &created, GetParam()));
  ASSERT_TRUE(deep.valid()) << Describe(deep.get());
  EXPECT_THAT(created, ElementsAre("x", "x/y", "x/y/z"));
  EXPECT_TRUE(fs::is_directory(root_ / "x/y/z"));

  created.clear();
  // Only dir_link/c is reported, since dir_link already opens as a folder, and it is reported
  // under the path asked for, not as sub/c.
  UniqueFd through_link(MakeDirsBeneath(root_fd_.get(), "dir_link/c", 0755, &created, GetParam()));
  ASSERT_TRUE(through_link.valid());
  EXPECT_TRUE(fs::is_directory(root_ / "sub" / "c"));
  EXPECT_THAT(created, ElementsAre("dir_link/c"));

  // These fail on their first name, out_dir, ".." and a.txt in turn. A folder is made only after
  // -ENOENT, so any other error returns before mkdirat is reached.
  EXPECT_EQ(MakeDirsBeneath(root_fd_.get(), "out_dir/new", 0755, nullptr, GetParam()), -EXDEV);
  EXPECT_EQ(MakeDirsBeneath(root_fd_.get(), "../outside/new", 0755, nullptr, GetParam()), -EXDEV);
  EXPECT_EQ(MakeDirsBeneath(root_fd_.get(), "a.txt/sub", 0755, nullptr, GetParam()), -ENOTDIR);
  EXPECT_THAT(OutsideEntries(), ElementsAre("secret.txt"));
}

// Where openat2 is unavailable, the KernelOrWalk run falls back to the walk, and both runs then
// test the same code.
INSTANTIATE_TEST_SUITE_P(Resolvers, BeneathTest,
                         ::testing::Values(BeneathResolver::kKernelOrWalk, BeneathResolver::kWalk),
                         [](const ::testing::TestParamInfo<BeneathResolver>& param) {
                           return param.param == BeneathResolver::kWalk ? "Walk" : "KernelOrWalk";
                         });

// Has a link to the outside folder in two places: within the tree to be removed, and as a
// top-level entry that is itself removed.
class RemoveTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText(projects_ / "quiz" / "index.html", "x");
    WriteText(projects_ / "quiz" / "deep" / "er" / "file.txt", "x");
    WriteText(outside_ / "keep.txt", "keep");
    ASSERT_EQ(::symlink(outside_.c_str(), (projects_ / "quiz" / "to_outside").c_str()), 0);
    ASSERT_EQ(::symlink(outside_.c_str(), (projects_ / "linked").c_str()), 0);
    fd_.Reset(::open(projects_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd_.valid());
  }
  const fs::path projects_ = test_support::TestHome() / "projects";
  const fs::path outside_ = test_support::TestHome() / "outside";
  UniqueFd fd_;
};

TEST_F(RemoveTreeTest, RemovesTheTreeAndOnlyLinksThatLeadOut) {
  EXPECT_EQ(RemoveTreeBeneath(fd_.get(), "quiz"), 0);
  // symlink_status looks at the entry itself; a plain exists would follow a link and report on its
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(projects_ / "quiz")));
  EXPECT_EQ(ReadAll(outside_ / "keep.txt"), "keep");

  EXPECT_EQ(RemoveTreeBeneath(fd_.get(), "linked"), 0) << "a linked project folder loses the link only";
  EXPECT_FALSE(fs::exists(fs::symlink_status(projects_ / "linked")));
  EXPECT_EQ(ReadAll(outside_ / "keep.txt"), "keep");
}

TEST_F(RemoveTreeTest, NeverWalksThroughALinkNorRemovesTheFolderItself) {
  // Here the link is on the way, not at the end, so opening it with O_NOFOLLOW fails. Either error
  // is accepted, as O_DIRECTORY is set too and systems differ in which one they report.
  const int through_link = RemoveTreeBeneath(fd_.get(), "linked/keep.txt");
  EXPECT_TRUE(through_link == -ELOOP || through_link == -ENOTDIR) << Describe(through_link);
  for (std::string_view bad : {"", ".", "..", "quiz/..", "/etc", "../outside"}) {
    EXPECT_EQ(RemoveTreeBeneath(fd_.get(), bad), -EINVAL) << bad;
  }
  // Seven bytes: "quiz", the NUL and "/x". Cut at the NUL this would name the whole quiz tree, so
  // the last check confirms that it still stands.
  EXPECT_EQ(RemoveTreeBeneath(fd_.get(), std::string_view("quiz\0/x", 7)), -EINVAL);
  EXPECT_EQ(ReadAll(outside_ / "keep.txt"), "keep");
  EXPECT_TRUE(fs::exists(projects_ / "quiz" / "index.html"));
}

}  // namespace
}  // namespace tavelund::core
