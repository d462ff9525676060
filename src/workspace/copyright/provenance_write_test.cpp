/*
 * Tests SaveProvenanceRecord and IsPlaceholderLicence, with LoadProvenance and the checker as the
 * readers of what was saved. The fixture's project holds a picture and a page that shows it, and
 * Picture() supplies a record for that picture which is valid when its licence is. The refusal
 * tests each spoil one thing, so the expected error names the check that stopped the save. The
 * order of those checks matters: licence, then source, then the file's path, and only then the
 * existing provenance file.
 */
#include "workspace/copyright/provenance_write.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/files.h"
#include "workspace/copyright/checker.h"
#include "workspace/copyright/errors.h"
#include "workspace/copyright/provenance.h"
#include "support/error_matchers.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"

namespace tavelund::workspace::copyright {
namespace {

namespace fs = std::filesystem;
using test_support::IsError;

// Returns the exact bytes, so that an untouched file can be told from one rewritten with equal
// content.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Notes and UpdatedAt stay empty; saving fills in UpdatedAt.
ProvenanceRecord Picture(std::string licence) {
  return {.FilePath = "assets/cat.png",
          .Source = "https://www.kogl.or.kr/example",
          .Author = "한국문화정보원",
          .License = std::move(licence),
          .Attribution = "고양이 사진, 한국문화정보원, 공공누리 제1유형"};
}

class ProvenanceWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test_support::TestHome() / "p";
    // The explicit length of 6 keeps the two zero bytes; without it the string would end after
    // "PNG" with 4 bytes.
    test_support::WriteText(root_ / "assets" / "cat.png", std::string("\x89PNG\0\0", 6));
    test_support::WriteText(root_ / "index.html", "<img src=assets/cat.png>");
  }
  fs::path root_;
};

TEST_F(ProvenanceWriteTest, ARegisteredPictureTurnsCleanAndKeepsOtherRecords) {
  test_support::WriteText(root_ / ".oskaro" / "provenance.json",
                          R"([{"filePath":"index.html","source":"직접 만듦","author":"나","license":"직접 만듦","attribution":"","updatedAt":"2026-01-01T00:00:00Z"}])");
  auto before = DebouncedChecker().CheckCopyright(core::Context::Background(), root_.string(), "");
  ASSERT_TRUE(before);
  // index.html already has a record, which leaves the picture as the one unverified file.
  EXPECT_EQ(before->UnverifiedFiles, 1);

  auto saved = SaveProvenanceRecord(root_.string(), Picture(" KOGL-TYPE-1 "), std::chrono::system_clock::now());
  ASSERT_TRUE(saved) << saved.error().message();
  // The blanks around the licence are trimmed before it is stored, and the returned record shows
  // the stored form.
  EXPECT_EQ(saved->License, "KOGL-TYPE-1");
  EXPECT_FALSE(saved->UpdatedAt.empty());

  const auto records = LoadProvenance(root_.string());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records.at("index.html").License, "직접 만듦");
  EXPECT_EQ(records.at("assets/cat.png").Attribution, "고양이 사진, 한국문화정보원, 공공누리 제1유형");
  // The file keeps its shape: an indented array, read back by the checker.
  EXPECT_THAT(Slurp(root_ / ".oskaro" / "provenance.json"), ::testing::StartsWith("[\n  {\n"));
  auto after = DebouncedChecker().CheckCopyright(core::Context::Background(), root_.string(), "");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Status, "clean");

  // Registering again replaces the record instead of adding a second one.
  ASSERT_TRUE(SaveProvenanceRecord(root_.string(), Picture("CC BY 4.0"), std::chrono::system_clock::now()));
  EXPECT_EQ(LoadProvenance(root_.string()).at("assets/cat.png").License, "CC BY 4.0");
  EXPECT_EQ(LoadProvenance(root_.string()).size(), 2u);
}

TEST_F(ProvenanceWriteTest, EmptyOrPlaceholderLicencesAndMissingSourcesAreRefused) {
  // Each value is trimmed and its ASCII letters lowered before the lookup, so " tbd " is found as
  // "tbd" and "Unknown" as "unknown". The two blank ones are refused as empty without a lookup.
  for (const char* licence : {"", "  ", "TODO", "unknown", "Unknown", "-", "n/a", "모름", "미정", " tbd "}) {
    SCOPED_TRACE(licence);
    EXPECT_THAT(SaveProvenanceRecord(root_.string(), Picture(licence), std::chrono::system_clock::now()).error(),
                IsError(ErrProvenanceLicenceMissing));
  }
  // The licence has to be a real one here, since it is checked first and would otherwise hide the
  // source error. The source " " is trimmed to nothing.
  ProvenanceRecord no_source = Picture("CC0");
  no_source.Source = " ";
  EXPECT_THAT(SaveProvenanceRecord(root_.string(), no_source, std::chrono::system_clock::now()).error(),
              IsError(ErrProvenanceSourceMissing));
  // Both refusals come before the project folder is even opened, so nothing is created on disk.
  EXPECT_FALSE(fs::exists(root_ / ".oskaro" / "provenance.json"));
}

TEST_F(ProvenanceWriteTest, OnlyFilesOfTheProjectAsTheCheckerNamesThem) {
  fs::create_directories(root_ / "node_modules" / "m");
  test_support::WriteText(root_ / "node_modules" / "m" / "a.png", "x");
  fs::create_symlink("/etc/hostname", root_ / "link.png");
  // Some of these do lead to the picture, but a record is matched by its exact path, so
  // "./assets/cat.png" must not be stored beside "assets/cat.png". "assets" exists but is a
  // folder, and node_modules/m/a.png is a regular file inside a skipped folder.
  for (const char* path : {"missing.png", "../p/assets/cat.png", "./assets/cat.png", "assets//cat.png",
                           "/etc/hostname", "assets", "node_modules/m/a.png", "link.png", ".oskaro/provenance.json"}) {
    SCOPED_TRACE(path);
    ProvenanceRecord r = Picture("CC0");
    r.FilePath = path;
    EXPECT_THAT(SaveProvenanceRecord(root_.string(), r, std::chrono::system_clock::now()).error(),
                IsError(ErrProvenanceFileUnknown));
  }
}

// The existing records are decoded before anything is replaced, so a text that fails to decode
// ends the save with the old bytes in place.
TEST_F(ProvenanceWriteTest, ADamagedFileIsLeftAsItWas) {
  const std::string damaged = "[{\"filePath\": \"index.html\", oops";
  test_support::WriteText(root_ / ".oskaro" / "provenance.json", damaged);
  EXPECT_THAT(SaveProvenanceRecord(root_.string(), Picture("CC0"), std::chrono::system_clock::now()).error(),
              IsError(ErrProvenanceFileDamaged));
  EXPECT_EQ(Slurp(root_ / ".oskaro" / "provenance.json"), damaged);
}

// Only a match of the whole text counts: "CC0" is looked up as "cc0", which is not in the list.
TEST(PlaceholderLicenceTest, RealLicencesAreNotPlaceholders) {
  for (const char* licence : {"CC BY 4.0", "CC0", "MIT", "Apache-2.0", "KOGL-TYPE-1", "공공누리 제1유형", "직접 만듦"}) {
    EXPECT_FALSE(IsPlaceholderLicence(licence)) << licence;
  }
}

}  // namespace
}  // namespace tavelund::workspace::copyright
