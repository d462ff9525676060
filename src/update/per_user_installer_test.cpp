/*
 * Checks archive unpacking and the install swap against real folders below TestHome(). The
 * TarExtractTest cases build tar bytes by hand and give them to ExtractTarGz, mostly through
 * Unpack, then look at its error, the files it made or its digest. The PerUserInstallerTest cases
 * lay out a small install, stage an archive with Stage and hand it to the runner, then read the
 * install, the previous copy and Leftovers() to see what changed. Restart and exit are turned off
 * in every run, because the runner works inside the test process.
 */
#include "update/per_user_installer.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/unique_fd.h"
#include "support/error_matchers.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"
#include "update/tar_extract.h"
#include "update/testing/release_fixture.h"

namespace tavelund::update {
namespace {

namespace fs = std::filesystem;
using test_support::IsError;
using test_support::IsOk;
using test_support::ReadAll;
using test_support::TestHome;
using test_support::WriteText;
using testing::Gzip;
using testing::TarBytes;
using testing::TarEntry;

// Unpacks `archive` into a fresh folder and returns the error; `dest` is that folder.
core::Error Unpack(const std::string& archive, const fs::path& dest) {
  // The archive is written beside dest as archive.tar.gz, so calls must not share a parent folder
  // unless overwriting the earlier archive is fine.
  fs::create_directories(dest);
  const fs::path file = dest.parent_path() / "archive.tar.gz";
  WriteText(file, archive);
  core::UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  core::UniqueFd out(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  TarResult result;
  return ExtractTarGz(in.get(), out.get(), result);
}

TEST(TarExtractTest, UnpacksFoldersAndFilesWithTheirModes) {
  // At 4 + 120 + 9 = 133 characters the name does not fit the 100-byte name field of a tar header,
  // so it needs one of the format's long-name forms. Its folder has no entry of its own either, so
  // the extractor has to make it.
  const std::string long_name = "top/" + std::string(120, 'n') + "/file.txt";
  const fs::path dest = TestHome() / "out";
  ASSERT_THAT(Unpack(Gzip(TarBytes({{.name = "./top/", .type = '5', .mode = 0755},
                                    {.name = "top/run", .content = "#!/bin/sh\n", .mode = 0775},
                                    {.name = "top/data", .content = "데이터", .mode = 0666},
                                    {.name = long_name, .content = "long"},
                                    {.name = "top/empty", .content = ""}})),
                     dest),
              IsOk());
  EXPECT_EQ(ReadAll(dest / "top/data"), "데이터");
  EXPECT_EQ(ReadAll(dest / long_name), "long");
  EXPECT_TRUE(fs::is_regular_file(dest / "top/empty"));
  // Write permission for group and others must not survive: 0775 arrives as 0755 and 0666 as 0644.
  EXPECT_EQ(fs::status(dest / "top/run").permissions(), fs::perms(0755));
  EXPECT_EQ(fs::status(dest / "top/data").permissions(), fs::perms(0644));
}

// Whatever an archive says, nothing lands outside the folder and nothing but folders and
// regular files is made.
TEST(TarExtractTest, RefusesEntriesThatLeadOutOrAreNotPlainFiles) {
  struct Case {
    const char* name;
    std::vector<TarEntry> entries;
  };
  // The names are chosen so that an escape can be found afterwards. Followed literally,
  // "top/../../evil" lands beside out in the case's own folder, and ".." seen from top is out
  // itself, so writing through the link would make out/evil. Both are still below TestHome(),
  // where the walk at the end looks.
  const Case cases[] = {
      {"absolute name", {{.name = "/tmp/evil", .content = "x"}}},
      {"climbing name", {{.name = "top/../../evil", .content = "x"}}},
      {"climbing long name", {{.name = "../" + std::string(120, 'a'), .content = "x"}}},
      {"symbolic link", {{.name = "top/link", .type = '2', .link = "/etc"}}},
      {"link then a file through it",
       {{.name = "top/link", .type = '2', .link = ".."},
        {.name = "top/link/evil", .content = "x"}}},
      {"hard link", {{.name = "top/hard", .type = '1', .link = "/etc/passwd"}}},
      {"character device", {{.name = "top/dev", .type = '3'}}},
      {"FIFO", {{.name = "top/fifo", .type = '6'}}},
      {"the same name twice",
       {{.name = "top/a", .content = "1"}, {.name = "top/a", .content = "2"}}},
      {"only a dot", {{.name = "./", .type = '5'}}},
  };
  int index = 0;
  for (const Case& c : cases) {
    // An error converts to true, so this expects a refusal. Each case gets a folder of its own,
    // which keeps one archive's remains from affecting the next.
    const fs::path dest = TestHome() / ("case" + std::to_string(index++)) / "out";
    EXPECT_TRUE(Unpack(Gzip(TarBytes(c.entries)), dest)) << c.name;
  }
  // Some other program may own a /tmp/evil, so only one holding this archive's "x" counts as an
  // escape.
  EXPECT_FALSE(fs::exists("/tmp/evil") && ReadAll("/tmp/evil") == "x");
  // The iterator does not follow links to folders by default, so a link would be reported here and
  // not walked through.
  for (const auto& entry : fs::recursive_directory_iterator(TestHome())) {
    EXPECT_FALSE(entry.is_symlink()) << entry.path();
    EXPECT_NE(entry.path().filename(), "evil") << entry.path();
  }
}

TEST(TarExtractTest, RefusesBrokenArchives) {
  // 2000 bytes fill four 512-byte blocks behind the 512-byte header, so the cut at 1024 below
  // keeps the header and only the first block of content.
  const std::string good = TarBytes({{.name = "top/a", .content = std::string(2000, 'a')}});
  std::string bad_checksum = good;
  // Byte 0 is the first letter of the entry's name. The checksum stored in the header still
  // belongs to the old letter.
  bad_checksum[0] = 'X';
  const std::string gz = Gzip(good);
  const std::pair<const char*, std::string> cases[] = {
      {"not gzip", good},
      {"gzip cut short", gz.substr(0, gz.size() / 2)},
      {"header checksum", Gzip(bad_checksum)},
      {"tar cut inside a file", Gzip(good.substr(0, 1024))},
      {"empty tar", Gzip("")},
  };
  int index = 0;
  for (const auto& [name, bytes] : cases) {
    EXPECT_TRUE(Unpack(bytes, TestHome() / ("b" + std::to_string(index++)) / "out")) << name;
  }
}

TEST(TarExtractTest, DigestCoversEveryByteOfTheFile) {
  // These bytes follow the end of the gzip stream. Unpacking must still succeed, and the digest
  // must include them, so the extractor has to read on to the end of the file after the last tar
  // entry.
  const std::string gz = Gzip(TarBytes({{.name = "a", .content = "x"}})) + "trailing";
  const fs::path file = TestHome() / "a.tar.gz";
  WriteText(file, gz);
  fs::create_directories(TestHome() / "out");
  core::UniqueFd in(::open(file.c_str(), O_RDONLY));
  core::UniqueFd out(::open((TestHome() / "out").c_str(), O_RDONLY | O_DIRECTORY));
  TarResult result;
  ASSERT_THAT(ExtractTarGz(in.get(), out.get(), result), IsOk());
  EXPECT_EQ(result.sha256, CalculateSHA256(gz));
}

// A per-user install as packaging/install.sh leaves it, in a folder whose path carries a
// single quote and a space.
class PerUserInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = TestHome() / "it's data";
    install_ = data_ / "tavelund-editor";
    // The programs are short scripts, so a file's text shows which version is in place.
    WriteText(install_ / "tavelund-editor", "#!/bin/sh\necho 0.1.96\n");
    fs::permissions(install_ / "tavelund-editor", fs::perms(0755));
    WriteText(install_ / "tavelund-editor-window", "old window");
    WriteText(install_ / "install.sh", "old installer script");
    // This list marks the folder as a per-user install; a folder with the program but no list is
    // refused, as the last test shows.
    WriteText(install_ / "installed-files", "dir " + install_.string() + "\n");
    // Kept outside data_ so that the staged archive does not count among the Leftovers().
    staged_dir_ = TestHome() / "stag'ing";
  }

  // The version goes into the manifest only; the file name stays the same, so a later call
  // overwrites the earlier archive. The digest is taken from the bytes written here, so a mismatch
  // needs a change to the file afterwards.
  StagedInstaller Stage(const std::string& archive, std::string_view version = "0.1.97") {
    const fs::path path = staged_dir_ / "tavelund-editor-0.1.97-linux-amd64.tar.gz";
    WriteText(path, archive);
    Manifest manifest{.Version = std::string(version), .SHA256 = CalculateSHA256(archive)};
    return {.path = path.string(), .manifest = manifest};
  }

  // An empty install_dir means the fixture's install here, while the runner takes it as the folder
  // of its own process. A test of that meaning has to call the runner directly.
  core::Error Run(const StagedInstaller& installer, std::string install_dir = {}) {
    return NewPerUserInstallerRunner(
        {.install_dir = install_dir.empty() ? install_.string() : install_dir,
         .restart = false,
         .exit_after_handoff = false})(installer);
  }

  // Everything in the data folder but the install and its previous copy: the work folders.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data_)) {
      const std::string name = entry.path().filename().string();
      if (name != "tavelund-editor" && name != "tavelund-editor.previous") names.push_back(name);
    }
    return names;
  }

  fs::path data_, install_, staged_dir_;
};

TEST_F(PerUserInstallerTest, ReplacesTheInstallAndKeepsThePreviousOne) {
  ASSERT_THAT(Run(Stage(testing::PerUserArchive("0.1.97"))), IsOk());
  EXPECT_EQ(ReadAll(install_ / "tavelund-editor"), "#!/bin/sh\necho 0.1.97\n");
  EXPECT_EQ(ReadAll(install_ / "tavelund-editor-window"), "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(ReadAll(install_ / "install.sh"), "#!/bin/sh\nexit 0\n");
  // The list must name the final folder, not the one the archive was unpacked in, and the second
  // update below needs it to accept the install.
  EXPECT_EQ(ReadAll(install_ / "installed-files"), "dir " + install_.string() + "\n");
  EXPECT_EQ(fs::status(install_ / "tavelund-editor").permissions(), fs::perms(0755));
  EXPECT_EQ(fs::status(install_).permissions(), fs::perms(0755));
  // Nothing was restarted, so the previous copy is still there to look at.
  EXPECT_EQ(ReadAll(data_ / "tavelund-editor.previous" / "tavelund-editor-window"), "old window");
  EXPECT_THAT(Leftovers(), ::testing::IsEmpty());

  // A second update replaces the older previous copy.
  ASSERT_THAT(Run(Stage(testing::PerUserArchive("0.1.98"), "0.1.98")), IsOk());
  // One generation is kept: 0.1.97 has taken the place of 0.1.96 here.
  EXPECT_EQ(ReadAll(data_ / "tavelund-editor.previous" / "tavelund-editor"),
            "#!/bin/sh\necho 0.1.97\n");
  EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
}

TEST_F(PerUserInstallerTest, RefusalsLeaveTheInstallAsItWas) {
  struct Case {
    const char* name;
    std::string archive;
    std::string version;
    bool tamper_after_staging;
  };
  // Stage computes each digest from the bytes it writes, so it matches in every case but the last.
  // The other refusals must therefore come from the archive's shape or from what its program
  // answers, for example 0.1.95 where the manifest says 0.1.97.
  const Case cases[] = {
      {"program reports another version", testing::PerUserArchive("0.1.97", "0.1.95"), "0.1.97",
       false},
      {"not an archive", "MZ this is an exe", "0.1.97", false},
      {"no lib/tavelund-editor",
       Gzip(TarBytes({{.name = "top/install.sh", .content = "x", .mode = 0755}})), "0.1.97", false},
      {"two top folders",
       Gzip(TarBytes({{.name = "a/lib/tavelund-editor", .content = "x", .mode = 0755},
                      {.name = "b/x", .content = "y"}})),
       "0.1.97", false},
      {"archive with a link",
       Gzip(TarBytes({{.name = "top/lib/tavelund-editor", .type = '2', .link = "/bin/sh"}})),
       "0.1.97", false},
      {"bytes changed after verification", testing::PerUserArchive("0.1.97"), "0.1.97", true},
  };
  // The cases share one install. Each refusal must leave it at 0.1.96, which is also where the
  // next case starts.
  for (const Case& c : cases) {
    StagedInstaller staged = Stage(c.archive, c.version);
    // The new archive is well formed too, but the manifest still carries the digest of the first
    // one.
    if (c.tamper_after_staging)
      WriteText(staged.path, testing::PerUserArchive("0.1.97", "0.1.97 "));
    core::Error err = Run(staged);
    EXPECT_THAT(err, IsError(ErrInstallerFailed)) << c.name;
    EXPECT_EQ(ReadAll(install_ / "tavelund-editor"), "#!/bin/sh\necho 0.1.96\n") << c.name;
    EXPECT_FALSE(fs::exists(data_ / "tavelund-editor.previous")) << c.name;
    EXPECT_THAT(Leftovers(), ::testing::IsEmpty()) << c.name;
  }
}

TEST_F(PerUserInstallerTest, NeverTouchesSystemInstallsOrBuildTrees) {
  const StagedInstaller staged = Stage(testing::PerUserArchive("0.1.97"));
  // The one error must match both sentinels: the specific one explains the refusal, the general
  // one lets a caller handle every installer failure alike.
  core::Error system = Run(staged, "/usr/lib/tavelund-editor");
  EXPECT_THAT(system, IsError(ErrSystemInstall));
  EXPECT_THAT(system, IsError(ErrInstallerFailed));
  EXPECT_THAT(system.message(), ::testing::HasSubstr("패키지 관리자"));

  // A build folder: the program without the list install.sh writes.
  const fs::path build = TestHome() / "build";
  WriteText(build / "tavelund-editor", "binary");
  EXPECT_THAT(Run(staged, build.string()), IsError(ErrNotPerUserInstall));
  EXPECT_EQ(ReadAll(build / "tavelund-editor"), "binary");
  // Without an install folder given, this test program's own folder is judged: a build tree.
  EXPECT_THAT(NewPerUserInstallerRunner({.restart = false, .exit_after_handoff = false})(staged),
              IsError(ErrNotPerUserInstall));
}

}  // namespace
}  // namespace tavelund::update
