#include "workspace/file_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/files.h"
#include "support/temp_home.h"
#include "workspace/errors.h"

namespace tavelund::workspace {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class FileTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(core::MakeDirs(root_)); }
  void File(const std::string& rel, std::string_view content = "x") {
    ASSERT_FALSE(core::MakeDirs((root_ / rel).parent_path()));
    ASSERT_FALSE(core::WriteWholeFile(root_ / rel, content));
  }
  void Dir(const std::string& rel) { ASSERT_FALSE(core::MakeDirs(root_ / rel)); }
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
  EXPECT_EQ(json::Write(tree->Children.back()), R"({"name":"empty.txt","path":"empty.txt","isDir":false})");
}

TEST_F(FileTreeTest, DepthLimit) {
  File("a/b/c/d.txt");
  auto one = ReadTree(root_.string(), 1);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->Children.size(), 1u);
  EXPECT_TRUE(one->Children[0].Children.empty()) << "depth 1 lists the root's entries only";

  std::string deep;
  for (int level = 1; level <= 12; ++level) deep += "d" + std::to_string(level) + "/";
  File(deep + "leaf.txt");
  for (int depth : {0, -3, 10}) {
    auto tree = ReadTree(root_.string(), depth);
    ASSERT_TRUE(tree);
    const FileNode* node = &tree->Children[1];  // "d1" after "a"
    int levels = 1;
    while (!node->Children.empty()) node = &node->Children[0], ++levels;
    EXPECT_EQ(levels, 10) << depth;
    EXPECT_EQ(node->Path, "d1/d2/d3/d4/d5/d6/d7/d8/d9/d10");
  }
}

TEST_F(FileTreeTest, BadRoots) {
  EXPECT_THAT(ReadTree("", 0).error().message(), ::testing::StartsWith("invalid root path: "));
  EXPECT_EQ(ReadTree((root_ / "absent").string(), 0).error().message(),
            "stat " + (root_ / "absent").string() + ": no such file or directory");
  File("plain.txt");
  EXPECT_EQ(ReadTree((root_ / "plain.txt").string(), 0).error(), ErrRootNotDirectory);
}

}  // namespace
}  // namespace tavelund::workspace
