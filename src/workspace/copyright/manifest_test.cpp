/*
 * Checks CalculateManifest on small project trees built on disk. SetUp makes an empty folder, and
 * Hash() runs the calculation on it and keeps only the final hash. Expected values are put
 * together from CalculateFileHash, so the line format is stated a second time here and a change to
 * it in the code shows up as a mismatch. One test fixes the order and text of the hashed lines,
 * the other the entries that end the walk with an error and the places where such entries are
 * passed over.
 */
#include "workspace/copyright/manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/error_matchers.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"
#include "workspace/copyright/errors.h"
#include "workspace/copyright/file_hash.h"

namespace tavelund::workspace::copyright {
namespace {

namespace fs = std::filesystem;
using test_support::IsError;
using test_support::WriteText;

// SHA-256 of zero bytes, which is the hash of a project without files: no line reaches the hasher.
constexpr std::string_view kEmptySha256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

class ManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = (test_support::TestHome() / "project").string();
    fs::create_directories(root_);
  }
  // Uses EXPECT because ASSERT needs a function returning void. After a failure it returns "",
  // which equals no real hash, so the caller's comparison fails as well.
  std::string Hash() {
    auto manifest = CalculateManifest(root_);
    EXPECT_TRUE(manifest) << manifest.error().message();
    return manifest ? manifest->hash : "";
  }
  std::string root_;
};

TEST_F(ManifestTest, HashesPathLinesInByteOrderAndTheProvenanceLine) {
  EXPECT_EQ(Hash(), kEmptySha256);
  EXPECT_EQ(CalculateFileHash(""), kEmptySha256);

  // Created out of path order, so the sorted result below cannot come from the order of creation.
  WriteText(fs::path(root_) / "b.txt", "bee");
  WriteText(fs::path(root_) / "a" / "x.js", "ex");
  WriteText(fs::path(root_) / "a.txt", "a");
  WriteText(fs::path(root_) / "dist" / "index.html", "<p>");
  auto manifest = CalculateManifest(root_);
  ASSERT_TRUE(manifest);
  // "a.txt" comes before "a/x.js" because '.' (0x2E) is a smaller byte than '/' (0x2F).
  EXPECT_THAT(manifest->file_hashes,
              ::testing::ElementsAre(::testing::Key("a.txt"), ::testing::Key("a/x.js"),
                                     ::testing::Key("b.txt"), ::testing::Key("dist/index.html")));
  const std::string lines = "a.txt:" + CalculateFileHash("a") + "\na/x.js:" + CalculateFileHash("ex") +
                            "\nb.txt:" + CalculateFileHash("bee") +
                            "\ndist/index.html:" + CalculateFileHash("<p>") + "\n";
  EXPECT_EQ(manifest->hash, CalculateFileHash(lines));

  // Skipped folders at any depth change nothing; the provenance file changes the hash by its line.
  WriteText(fs::path(root_) / ".oskaro" / "other.txt", "x");
  WriteText(fs::path(root_) / "node_modules" / "lib.js", "x");
  WriteText(fs::path(root_) / "a" / ".git" / "HEAD", "x");
  WriteText(fs::path(root_) / "a" / "node_modules" / "deep" / "y.js", "x");
  EXPECT_EQ(Hash(), manifest->hash);
  // The file's raw bytes are hashed, so an empty list still adds a line. That line goes last,
  // although ".oskaro" would sort before "a.txt".
  WriteText(fs::path(root_) / ".oskaro" / "provenance.json", "[]");
  EXPECT_EQ(Hash(), CalculateFileHash(lines + "__provenance__:" + CalculateFileHash("[]") + "\n"));
}

TEST_F(ManifestTest, RefusesLinksAndIrregularEntriesWithoutOpeningThem) {
  struct Case {
    std::string name;
    // Runs after src/app.js is written, so it can rely on the src folder being there.
    std::function<void(const fs::path&)> plant;
    std::string bad_path;  // relative to the root; "" for the root itself
    const core::Error* sentinel;
  };
  // The link named .oskaro is refused because the walk's callback looks at the kind of an entry
  // first and at its name only for real folders.
  const std::vector<Case> cases = {
      {"link to a file", [](const fs::path& r) { fs::create_symlink("/etc/hostname", r / "src" / "l"); },
       "src/l", &ErrSymlinkArtifact},
      {"link to a folder", [](const fs::path& r) { fs::create_directory_symlink("/etc", r / "etc"); },
       "etc", &ErrSymlinkArtifact},
      {"skipped folder name as a link",
       [](const fs::path& r) { fs::create_directory_symlink("/tmp", r / ".oskaro"); }, ".oskaro",
       &ErrSymlinkArtifact},
      // A FIFO without a writer would block a reader forever; the walk never opens it.
      {"fifo", [](const fs::path& r) { ASSERT_EQ(::mkfifo((r / "src" / "pipe").c_str(), 0644), 0); },
       "src/pipe", &ErrUnsupportedArtifact},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A root for each case keeps one planted entry from ending the walk of the next case.
    const fs::path root = test_support::TestHome() / c.name;
    WriteText(root / "src" / "app.js", "ok");
    c.plant(root);
    auto manifest = CalculateManifest(root.string());
    ASSERT_FALSE(manifest);
    EXPECT_THAT(manifest.error(), IsError(*c.sentinel));
    EXPECT_EQ(manifest.error().message(), c.sentinel->message() + ": " + (root / c.bad_path).string());
  }

  // The link leads to an empty folder that hashes without error, so the refusal can only be about
  // the link itself.
  const fs::path linked_root = test_support::TestHome() / "linked";
  fs::create_directory_symlink(root_, linked_root);
  EXPECT_EQ(CalculateManifest(linked_root.string()).error().message(),
            "symbolic link is not an inspectable artifact: " + linked_root.string());

  // Links and pipes inside skipped folders are never looked at; a FIFO as the provenance file
  // counts as no provenance file rather than blocking the hash.
  fs::create_directories(fs::path(root_) / "node_modules" / ".bin");
  fs::create_symlink("../x/cli.js", fs::path(root_) / "node_modules" / ".bin" / "x");
  fs::create_directories(fs::path(root_) / ".oskaro");
  ASSERT_EQ(::mkfifo((fs::path(root_) / ".oskaro" / "provenance.json").c_str(), 0644), 0);
  // Only skipped folders are left in the tree, so the result is again the hash of no input.
  EXPECT_EQ(Hash(), kEmptySha256);
}

}  // namespace
}  // namespace tavelund::workspace::copyright
