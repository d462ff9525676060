/*
 * Builds small projects on disk and compares the tree read from them, partly as node fields and
 * partly as the exact JSON. Tests that go through ReadTree cover root checks, ignored folders,
 * order, links and the depth limit. Others call internal::WalkFolder directly, because its options
 * choose between walking on one thread and with helpers, and both must agree on the tree as well
 * as on the error.
 */
#include "workspace/file_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/files.h"
#include "support/temp_home.h"
#include "workspace/errors.h"
#include "workspace/file_tree_walker.h"

namespace tavelund::workspace {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class FileTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(core::MakeDirs(root_)); }
  // Creates the missing parents too, so a test can name a deep file in one call.
  void File(const std::string& rel, std::string_view content = "x") {
    ASSERT_FALSE(core::MakeDirs((root_ / rel).parent_path()));
    ASSERT_FALSE(core::WriteWholeFile(root_ / rel, content));
  }
  void Dir(const std::string& rel) { ASSERT_FALSE(core::MakeDirs(root_ / rel)); }
  // Keeps the order of the nodes, which lets the tests check sorting as well as presence.
  static std::vector<std::string> Names(const std::vector<FileNode>& nodes) {
    std::vector<std::string> names;
    for (const FileNode& node : nodes) names.push_back(node.Name);
    return names;
  }
  fs::path root_ = test_support::TestHome() / "my-app";
};

TEST_F(FileTreeTest, ListsFoldersFirstSkipsIgnoredFoldersAndOmitsEmptyFields) {
  File("src/App.jsx", "export default 1;\n");
  File("node_modules/react/index.js");
  File("dist/index.html");
  File("README.md", "# hi\n");
  Dir("assets");
  auto tree = ReadTree(root_.string(), 0);
  ASSERT_TRUE(tree) << tree.error().message();
  // The sizes are the byte counts written above, 18 and 5 with their newlines. "assets" has no
  // children key because an empty list is omitted, and node_modules and dist are missing
  // altogether.
  EXPECT_EQ(json::Write(*tree),
            R"({"name":"my-app","path":"","isDir":true,"children":[)"
            R"({"name":"assets","path":"assets","isDir":true},)"
            R"({"name":"src","path":"src","isDir":true,"children":[{"name":"App.jsx","path":"src/App.jsx","isDir":false,"size":18}]},)"
            R"({"name":"README.md","path":"README.md","isDir":false,"size":5}]})");
}

TEST_F(FileTreeTest, IgnoreSetIsExactCaseSensitiveAndForFoldersOnly) {
  File("Build/out.txt");
  File("dist");  // a file named like an ignored folder
  File("empty.txt", "");
  File("b.txt");
  File("A.txt");
  auto tree = ReadTree(root_.string(), 0);
  ASSERT_TRUE(tree);
  EXPECT_THAT(Names(tree->Children), ElementsAre("Build", "A.txt", "b.txt", "dist", "empty.txt"));
  EXPECT_EQ(tree->Children.back().Size, 0);
  // A size of 0 is omitted from the JSON, so an empty file looks the same as an entry whose size
  // could not be read.
  EXPECT_EQ(json::Write(tree->Children.back()), R"({"name":"empty.txt","path":"empty.txt","isDir":false})");
}

TEST_F(FileTreeTest, DepthLimit) {
  File("a/b/c/d.txt");
  auto one = ReadTree(root_.string(), 1);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->Children.size(), 1u);
  EXPECT_TRUE(one->Children[0].Children.empty()) << "depth 1 lists the root's entries only";

  std::string deep;
  // Gives "d1/d2/" and so on to "d12/", two levels more than the default depth of 10.
  for (int level = 1; level <= 12; ++level) deep += "d" + std::to_string(level) + "/";
  File(deep + "leaf.txt");
  for (int depth : {0, -3, 10}) {
    auto tree = ReadTree(root_.string(), depth);
    ASSERT_TRUE(tree);
    const FileNode* node = &tree->Children[1];  // "d1" after "a"
    // Starts at 1 for d1 and grows by one for each step down. The walk lists d10 but not its
    // entries, so the count ends at 10.
    int levels = 1;
    while (!node->Children.empty()) node = &node->Children[0], ++levels;
    EXPECT_EQ(levels, 10) << depth;
    EXPECT_EQ(node->Path, "d1/d2/d3/d4/d5/d6/d7/d8/d9/d10");
  }
}

TEST_F(FileTreeTest, BadRoots) {
  // An empty root is refused by the path check, before the file system is asked; the missing one
  // below passes that check and fails in stat.
  EXPECT_THAT(ReadTree("", 0).error().message(), ::testing::StartsWith("invalid root path: "));
  EXPECT_EQ(ReadTree((root_ / "absent").string(), 0).error().message(),
            "stat " + (root_ / "absent").string() + ": no such file or directory");
  File("plain.txt");
  EXPECT_EQ(ReadTree((root_ / "plain.txt").string(), 0).error(), ErrRootNotDirectory);
}

TEST_F(FileTreeTest, LinksAreListedAsEntriesAndNeverEntered) {
  const fs::path outside = test_support::TestHome() / "outside";
  ASSERT_FALSE(core::MakeDirs(outside));
  ASSERT_FALSE(core::WriteWholeFile(outside / "secret.txt", "x"));
  fs::create_directory_symlink(outside, root_ / "elsewhere");
  auto tree = ReadTree(root_.string(), 0);
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->Children.size(), 1u);
  const FileNode& link = tree->Children[0];
  EXPECT_FALSE(link.IsDir);
  EXPECT_TRUE(link.Children.empty());
  // For a symbolic link the size is the length of the target path it stores, not the size of what
  // it points to.
  EXPECT_EQ(link.Size, static_cast<std::int64_t>(outside.string().size())) << "the link's own size";
}

// A tree large enough that helper threads join the walk gives, byte for byte, what one thread
// gives: sorting, ignored folders, paths and the depth limit do not depend on who listed what.
TEST_F(FileTreeTest, HelperThreadsGiveTheSameTreeAsOneThread) {
  for (int top = 0; top < 6; ++top) {
    // Alternates the case of the first letter, so plain byte order would put the three "Dir"
    // folders ahead of the rest.
    const std::string folder = (top % 2 ? "Dir" : "dir") + std::to_string(top);
    for (int sub = 0; sub < 5; ++sub) {
      const std::string nested = folder + "/sub" + std::to_string(sub) + "/deeper/";
      for (const char* name : {"b.js", "A.js", "a.JS", "_x"}) File(nested + name, name);
      File(folder + "/node_modules/pkg/index.js");
      Dir(nested + "empty");
    }
  }
  std::string deep;
  for (int level = 1; level <= 12; ++level) deep += "d" + std::to_string(level) + "/";
  File(deep + "leaf.txt");

  // At 3 the walk still lists "deeper" (dir0 is depth 1, sub0 depth 2) but not the files in it; at
  // 10 only the d1 chain is cut.
  for (int max_depth : {10, 3}) {
    auto one_thread = internal::WalkFolder(
        root_.string(), "", 1, {.max_depth = max_depth, .fan_out_after_entries = internal::kNeverFanOut});
    auto helpers = internal::WalkFolder(
        root_.string(), "", 1, {.max_depth = max_depth, .fan_out_after_entries = 0, .helper_threads = 3});
    ASSERT_TRUE(one_thread && helpers);
    EXPECT_EQ(json::Write(*helpers), json::Write(*one_thread)) << max_depth;
  }
  auto tree = ReadTree(root_.string(), 0);
  ASSERT_TRUE(tree);
  // "d1" comes first because '1' sorts before 'i'.
  EXPECT_THAT(Names(tree->Children), ElementsAre("d1", "dir0", "Dir1", "dir2", "Dir3", "dir4", "Dir5"));
  // Follows dir0, sub0, deeper; sub0 is the first child only because node_modules is left out.
  // Lower-casing puts "_x" ahead of "A.js", as '_' lies between the upper-case and lower-case
  // letters, and the two names that differ only in case must come out in this order.
  EXPECT_THAT(Names(tree->Children[1].Children[0].Children[0].Children),
              ElementsAre("empty", "_x", "A.js", "a.JS", "b.js"));
}

// An unreadable folder fails the whole walk with its own path, however many threads walked.
TEST_F(FileTreeTest, UnreadableFolderFailsTheWalk) {
  // Permission bits do not stop root, so the locked folder would be listed and the expected error
  // would never come.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  for (int i = 0; i < 8; ++i) File("f" + std::to_string(i) + "/x/y.txt");
  Dir("f3/locked");
  ASSERT_EQ(::chmod((root_ / "f3/locked").c_str(), 0), 0);
  const std::string want = "open " + (root_ / "f3/locked").string() + ": permission denied";
  for (std::size_t fan_out : {internal::kNeverFanOut, std::size_t{0}}) {
    auto walked = internal::WalkFolder(root_.string(), "", 1,
                                       {.fan_out_after_entries = fan_out, .helper_threads = 2});
    // One locked folder among readable ones gives an error, not a partial tree.
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error().message(), want);
  }
  ::chmod((root_ / "f3/locked").c_str(), 0755);
}

}  // namespace
}  // namespace tavelund::workspace
