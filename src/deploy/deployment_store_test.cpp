/*
 * Exercises the store against real files in a test home folder: the exact text and modes it
 * writes, its handling of missing, damaged and newer files, the inputs it refuses, and its
 * behaviour around links and leftover temporaries. The fixture's store reads time from the
 * fixture's `now`, so timestamps and the names of set-aside files can be predicted, and a test
 * moves time by changing that field. Published and Submitted build valid inputs for tests to vary,
 * and Answer wraps a fixed value as an update callback. Many checks look at the raw file and
 * folder as well as at what the store returns. The last two tests need no store and cover the
 * default path and the JSON of a deploy result.
 */
#include "deploy/deployment_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/files.h"
#include "core/json_value.h"
#include "deploy/deployment_file.h"
#include "support/error_matchers.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"

namespace tavelund::deploy {
namespace {

namespace fs = std::filesystem;
using test_support::IsError;
using test_support::IsOk;
using test_support::ReadAll;
using test_support::TestHome;
using test_support::WriteText;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Gives a result that Record accepts as long as both numbers are positive. The URL follows the app
// and the digest follows the revision: Published(7, 3) has a URL ending in /7 and the digest
// "sha256:d3".
DeployResult Published(std::int64_t app_id, std::int64_t seq) {
  return DeployResult{.Success = true,
                      .Published = true,
                      .URL = fmt::format("https://apps.example/{}", app_id),
                      .Target = "tavelund",
                      .Message = "tavelund 배포가 완료되었습니다.",
                      .AppID = app_id,
                      .Seq = seq,
                      .Digest = fmt::format("sha256:d{}", seq),
                      .ArtifactSha256 = std::string(64, 'f')};
}

// UpdatedAt is left unset because the store stamps it on writing. An empty receipt means none, so
// the file then has no "receipt" key.
MarketRegistration Submitted(std::string submission, std::string receipt = "") {
  return MarketRegistration{.State = "submitted",
                            .SubmissionID = std::move(submission),
                            .RequestID = "req-1",
                            .ArtifactID = "art-1",
                            .ArtifactSha256 = std::string(64, 'f'),
                            .FileName = "app.zip",
                            .Size = 1234,
                            .Receipt = {std::move(receipt)}};
}

// Ignores the current registration and answers `next`, which the lambda holds by value so that it
// outlives this call. Passing std::nullopt asks the store to remove the account.
DeploymentStore::RegistrationUpdate Answer(std::optional<MarketRegistration> next) {
  return [next](std::optional<MarketRegistration>) -> core::Result<std::optional<MarketRegistration>> {
    return next;
  };
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, while ElementsAre compares position by position.
  std::ranges::sort(names);
  return names;
}

std::vector<std::int64_t> Seqs(const std::vector<DeploymentRecord>& records) {
  std::vector<std::int64_t> seqs;
  for (const auto& r : records) seqs.push_back(r.Seq);
  return seqs;
}

class DeploymentStoreTest : public ::testing::Test {
 protected:
  // Removes the whole folder, not just the data file, so lock files and set-aside files from an
  // earlier round of a loop cannot appear in a later listing.
  void Replace(std::string_view content) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    WriteText(file, content);
  }
  // The name a damaged file is moved to at `now`, spelled out independently of the store.
  std::string CorruptName() const {
    const std::tm local = core::LocalTime(now);
    // The stamp needs 15 characters and a terminating null; the starting `now` gives
    // 20270115T080000 where local time is UTC.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &local);
    // The fraction can be a literal because tests move `now` by whole seconds or hours only, which
    // leaves its 123456789 nanoseconds alone.
    return fmt::format("deployments.json.corrupt-{}.123456789", stamp);
  }

  fs::path folder = TestHome() / "TavelundEditor";
  fs::path file = folder / "deployments.json";
  core::SystemTime now{std::chrono::seconds(1'800'000'000) + std::chrono::nanoseconds(123'456'789)};
  // Declared last because members are initialised in order and this one copies `file`. The clock
  // captures `this` and reads `now` on each call, so later changes to the field take effect. The
  // 200 ms wait spares a test that expects a busy store the default ten seconds.
  DeploymentStore store{file, [this] { return now; }, std::chrono::milliseconds(200)};
};

TEST_F(DeploymentStoreTest, FileIsWrittenInTheAgreedShape) {
  // Projects and accounts are added in reverse alphabetical order, b before a and z before a, so
  // the expected text shows that the file follows the maps' key order and not the order of the
  // calls.
  const DeployResult b = Published(7, 3);
  const DeployResult a = Published(9, 1);
  ASSERT_THAT(store.Record("b-proj", &b), IsOk());
  ASSERT_THAT(store.Record("a-proj", &a), IsOk());
  ASSERT_TRUE(store.UpdateRegistration("b-proj", 7, 3, "z@school", Answer(Submitted("s-z"))));
  // The receipt has "b" before "a" and the number 2.50, which would show up changed if members
  // were sorted or numbers were reformatted. Only its whitespace may differ in the file.
  ASSERT_TRUE(
      store.UpdateRegistration("b-proj", 7, 3, "a@school", Answer(Submitted("s-a", R"({"b":1, "a":[1,2.50]})"))));

  const std::string at = core::FormatRFC3339(now);
  const std::string sha(64, 'f');
  // In the format string a doubled brace prints one brace, {0} is the timestamp and {1} the hash.
  // Note the keys that must be absent: "market" for a-proj, which has no registrations, and
  // "receipt" for z@school. The text ends at the last brace, without a newline.
  EXPECT_EQ(ReadAll(file), fmt::format(R"({{
  "version": 1,
  "projects": {{
    "a-proj": [
      {{
        "slug": "a-proj",
        "appId": 9,
        "seq": 1,
        "digest": "sha256:d1",
        "artifactSha256": "{1}",
        "url": "https://apps.example/9",
        "deployedAt": "{0}"
      }}
    ],
    "b-proj": [
      {{
        "slug": "b-proj",
        "appId": 7,
        "seq": 3,
        "digest": "sha256:d3",
        "artifactSha256": "{1}",
        "url": "https://apps.example/7",
        "deployedAt": "{0}",
        "market": {{
          "a@school": {{
            "state": "submitted",
            "submissionId": "s-a",
            "requestId": "req-1",
            "artifactId": "art-1",
            "artifactSha256": "{1}",
            "fileName": "app.zip",
            "size": 1234,
            "updatedAt": "{0}",
            "receipt": {{
              "b": 1,
              "a": [
                1,
                2.50
              ]
            }}
          }},
          "z@school": {{
            "state": "submitted",
            "submissionId": "s-z",
            "requestId": "req-1",
            "artifactId": "art-1",
            "artifactSha256": "{1}",
            "fileName": "app.zip",
            "size": 1234,
            "updatedAt": "{0}"
          }}
        }}
      }}
    ]
  }}
}})",
                                       at, sha));

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode carries beside the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The lock file is expected to stay behind after the operations, and no temporary may remain.
  EXPECT_THAT(FolderEntries(folder), ElementsAre("deployments.json", "deployments.json.lock"));

  // What was written reads back unchanged, the receipt compact with its members and literals kept.
  auto found = store.Find("b-proj", 7, 3);
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->Market.at("a@school").Receipt.text, R"({"b":1,"a":[1,2.50]})");
  EXPECT_EQ((*found)->Market.at("a@school").UpdatedAt, at);
}

TEST_F(DeploymentStoreTest, MissingBlankOrNullFileReadsAsEmptyAndStaysInPlace) {
  for (const char* content : {"", " \n\t ", "null", "\n null \n"}) {
    SCOPED_TRACE(::testing::PrintToString(content));
    Replace(content);
    auto listed = store.List("p");
    ASSERT_TRUE(listed) << listed.error().message();
    EXPECT_THAT(*listed, IsEmpty());
    EXPECT_THAT(FolderEntries(folder), ElementsAre("deployments.json", "deployments.json.lock"));
    EXPECT_EQ(ReadAll(file), content);
  }
  // With the folder gone as well, Find creates it again to hold the lock file, but has no step
  // that would write the data file.
  fs::remove_all(folder);
  auto found = store.Find("p", 1, 1);
  ASSERT_TRUE(found);
  EXPECT_FALSE(*found);
  EXPECT_FALSE(fs::exists(file)) << "reading must not create the file";
}

TEST_F(DeploymentStoreTest, DamagedFileIsMovedAsideAndAFreshOneWritten) {
  // The inputs cover a version that is absent, zero, negative, a string or a fraction, text that
  // is not JSON, a top level that is no object, projects or fields of the wrong type, and a second
  // value after the first.
  for (const char* content : {
           "{}",
           R"({"projects":{}})",
           R"({"version":0,"projects":{}})",
           R"({"version":-3})",
           R"({"version":"1"})",
           R"({"version":1.5})",
           "{not json",
           "[1,2]",
           R"("text")",
           R"({"version":1,"projects":[]})",
           R"({"version":1,"projects":{"p":[{"appId":"seven"}]}})",
           R"({"version":1,"projects":{}} {"version":1})",
       }) {
    SCOPED_TRACE(content);
    // As `now` stands still, each round's file is moved to the same name. Replace empties the
    // folder first, so no round meets the previous one's file and gets a "-1" suffix.
    Replace(content);
    auto listed = store.List("p");
    ASSERT_TRUE(listed) << listed.error().message();
    EXPECT_THAT(*listed, IsEmpty());
    // List has moved the damaged file away and writes nothing itself, so the place stays empty
    // until the Record below.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(ReadAll(folder / CorruptName()), content);

    const DeployResult result = Published(1, 1);
    ASSERT_THAT(store.Record("p", &result), IsOk());
    EXPECT_THAT(Seqs(store.List("p").value()), ElementsAre(1));
  }
}

TEST_F(DeploymentStoreTest, DamageAtTheSameInstantKeepsEveryDamagedFile) {
  Replace("{broken one");
  ASSERT_TRUE(store.List("p"));
  // Written directly, since Replace would delete the first set-aside file. The clock has not
  // moved, so both files want the same name and the second has to take the suffix "-1".
  WriteText(file, "{broken two");
  ASSERT_TRUE(store.List("p"));
  EXPECT_EQ(ReadAll(folder / CorruptName()), "{broken one");
  EXPECT_EQ(ReadAll(folder / (CorruptName() + "-1")), "{broken two");
}

TEST_F(DeploymentStoreTest, NewerFormatStopsEveryOperationAndIsLeftAlone) {
  // The file does hold a record with appId 1 and seq 1, so Find and UpdateRegistration cannot be
  // failing merely because nothing matches.
  const std::string newer = R"({"version":2,"projects":{"p":[{"slug":"p","appId":1,"seq":1}]}})";
  Replace(newer);
  const DeployResult result = Published(1, 2);
  EXPECT_THAT(store.Record("p", &result), IsError(ErrDeploymentStoreTooNew));
  EXPECT_THAT(store.Find("p", 1, 1).err(), IsError(ErrDeploymentStoreTooNew));
  EXPECT_THAT(store.List("p").err(), IsError(ErrDeploymentStoreTooNew));
  EXPECT_THAT(store.UpdateRegistration("p", 1, 1, "a", Answer(Submitted("s"))).err(),
              IsError(ErrDeploymentStoreTooNew));
  EXPECT_EQ(ReadAll(file), newer);
  EXPECT_THAT(FolderEntries(folder), ElementsAre("deployments.json", "deployments.json.lock"));
}

TEST_F(DeploymentStoreTest, OnlyPublishedPlatformResultsAreRecorded) {
  // Starts from an acceptable result and applies one change, so a refusal can only come from the
  // field that was changed.
  const auto with = [](auto change) {
    DeployResult r = Published(1, 1);
    change(r);
    return r;
  };
  const DeployResult refused[] = {
      with([](DeployResult& r) { r.Published = false; }),
      with([](DeployResult& r) { r.Target = "webhook"; }),
      with([](DeployResult& r) { r.Target = "git"; }),
      with([](DeployResult& r) { r.Target = ""; }),
      with([](DeployResult& r) { r.AppID = 0; }),
      with([](DeployResult& r) { r.Seq = -1; }),
      with([](DeployResult& r) { r.Digest.clear(); }),
      with([](DeployResult& r) { r.ArtifactSha256.clear(); }),
      with([](DeployResult& r) { r.URL.clear(); }),
  };
  for (const DeployResult& r : refused) {
    EXPECT_THAT(store.Record("p", &r), IsError(ErrNotPublishedRecord)) << ToJson(r);
  }
  const DeployResult fine = Published(1, 1);
  EXPECT_THAT(store.Record("", &fine), IsError(ErrNotPublishedRecord));
  EXPECT_THAT(store.Record("p", nullptr), IsError(ErrNotPublishedRecord));
  // Record checks its input before it takes the lock, so the refused calls never reach the file.
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(DeploymentStoreTest, ProjectKeepsTheTwentyNewestRecords) {
  // The twenty-first call puts revision 21 in front and then copies 19 older ones, 20 down to 2,
  // which leaves revision 1 out.
  for (int seq = 1; seq <= 21; ++seq) {
    const DeployResult r = Published(5, seq);
    ASSERT_THAT(store.Record("p", &r), IsOk());
  }
  const auto records = store.List("p").value();
  ASSERT_EQ(records.size(), 20u);
  EXPECT_EQ(records.front().Seq, 21);
  EXPECT_EQ(records.back().Seq, 2);
  EXPECT_THAT(store.List("other").value(), IsEmpty());
}

TEST_F(DeploymentStoreTest, RecordingTheSameRevisionAgainStartsItAfresh) {
  // Newest first, these leave (2,1), (1,2), (1,1). Recording (1,1) again moves it to the front,
  // giving (1,1), (2,1), (1,2), still three records. The other two each share one number with it,
  // so they survive only if both numbers are compared.
  for (const DeployResult& r : {Published(1, 1), Published(1, 2), Published(2, 1)}) {
    ASSERT_THAT(store.Record("p", &r), IsOk());
  }
  ASSERT_TRUE(store.UpdateRegistration("p", 1, 1, "a@school", Answer(Submitted("s"))));
  const DeployResult again = Published(1, 1);
  ASSERT_THAT(store.Record("p", &again), IsOk());
  const auto records = store.List("p").value();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].AppID, 1);
  EXPECT_EQ(records[0].Seq, 1);
  EXPECT_THAT(records[0].Market, IsEmpty());
  EXPECT_EQ(records[1].AppID, 2);
  EXPECT_EQ(records[2].Seq, 2);
}

TEST_F(DeploymentStoreTest, RegistrationUpdateSeesTheCurrentOneAndStampsTheNew) {
  const DeployResult r = Published(1, 1);
  ASSERT_THAT(store.Record("p", &r), IsOk());
  std::vector<std::optional<MarketRegistration>> seen;
  const auto record_and_answer = [&](MarketRegistration next) {
    // `seen` is captured by reference to collect across calls, but `next` by value, because the
    // parameter is gone by the time the store runs the callback.
    return [&seen, next](std::optional<MarketRegistration> current)
               -> core::Result<std::optional<MarketRegistration>> {
      seen.push_back(current);
      return next;
    };
  };
  auto first = store.UpdateRegistration("p", 1, 1, "a@school", record_and_answer(Submitted("s-1")));
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->UpdatedAt, core::FormatRFC3339(now));
  // The store's clock reads this field, so the second update must carry a stamp one hour later
  // than the first.
  now += std::chrono::hours(1);
  auto second = store.UpdateRegistration("p", 1, 1, "a@school", record_and_answer(Submitted("s-2")));
  ASSERT_TRUE(second && *second);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0]);
  ASSERT_TRUE(seen[1]);
  EXPECT_EQ(seen[1]->SubmissionID, "s-1");
  // Find reads the file again, which shows that the new stamp was saved and not just returned.
  EXPECT_EQ(store.Find("p", 1, 1).value()->Market.at("a@school").UpdatedAt, core::FormatRFC3339(now));
}

TEST_F(DeploymentStoreTest, RefusedRegistrationUpdatesWriteNothing) {
  const DeployResult r = Published(1, 1);
  ASSERT_THAT(store.Record("p", &r), IsOk());
  ASSERT_TRUE(store.UpdateRegistration("p", 1, 1, "a@school", Answer(Submitted("s"))));
  const std::string before = ReadAll(file);
  const core::Error refusal = core::Error::New("relay said no");

  // The callback's own error must reach the caller as the same error, so that callers can still
  // recognise it.
  EXPECT_THAT(store
                  .UpdateRegistration("p", 1, 1, "a@school",
                                      [&](std::optional<MarketRegistration>)
                                          -> core::Result<std::optional<MarketRegistration>> { return refusal; })
                  .err(),
              IsError(refusal));
  // First the revision and then the project is unknown; both give the same error, as FindRecord
  // answers null either way.
  EXPECT_THAT(store.UpdateRegistration("p", 1, 2, "a@school", Answer(Submitted("s"))).err(),
              IsError(ErrDeploymentNotFound));
  EXPECT_THAT(store.UpdateRegistration("q", 1, 1, "a@school", Answer(Submitted("s"))).err(),
              IsError(ErrDeploymentNotFound));
  auto no_account = store.UpdateRegistration("p", 1, 1, "", Answer(Submitted("s")));
  ASSERT_FALSE(no_account);
  EXPECT_EQ(no_account.error().message(), "로그인한 계정을 알 수 없습니다");
  // Here the callback succeeds and the store refuses its answer: the receipt is parsed before the
  // record is changed, so the registration made above stays.
  EXPECT_FALSE(store.UpdateRegistration("p", 1, 1, "a@school", Answer(Submitted("s", "{unfinished"))));

  EXPECT_EQ(ReadAll(file), before);
}

TEST_F(DeploymentStoreTest, RemovingTheOnlyRegistrationDropsTheMarketKey) {
  const DeployResult r = Published(1, 1);
  ASSERT_THAT(store.Record("p", &r), IsOk());
  ASSERT_TRUE(store.UpdateRegistration("p", 1, 1, "a@school", Answer(Submitted("s"))));
  // Makes sure the key was there beforehand, or its absence at the end would prove nothing.
  ASSERT_THAT(ReadAll(file), ::testing::HasSubstr("\"market\""));
  auto removed = store.UpdateRegistration("p", 1, 1, "a@school", Answer(std::nullopt));
  ASSERT_TRUE(removed);
  // The call succeeded, but the optional inside the result is empty because the account has no
  // registration left.
  EXPECT_FALSE(*removed);
  EXPECT_THAT(ReadAll(file), ::testing::Not(::testing::HasSubstr("market")));
}

TEST_F(DeploymentStoreTest, PlantedLinksAndSpecialFilesRedirectNothing) {
  fs::create_directories(folder);
  const fs::path victim = TestHome() / "victim.txt";
  WriteText(victim, "keep me");

  // A link at the file's place is set aside, not read through and not written through.
  fs::create_symlink(victim, file);
  const DeployResult r = Published(1, 1);
  ASSERT_THAT(store.Record("p", &r), IsOk());
  EXPECT_EQ(ReadAll(victim), "keep me");
  // symlink_status looks at the entry itself; following a link would report the victim's type and
  // hide that the link was still there.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / CorruptName())));

  // A FIFO there is neither waited on nor read.
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  // Moves the clock so that the FIFO is set aside under a name of its own, since the link already
  // holds the one for the earlier second.
  now += std::chrono::seconds(1);
  auto listed = store.List("p");
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_THAT(*listed, IsEmpty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(file)));

  // A link at the lock's place makes the store busy rather than create or lock another file.
  const fs::path elsewhere = TestHome() / "elsewhere.lock";
  fs::remove(folder / "deployments.json.lock");
  // The link's target does not exist, so opening the lock file through the link with creation
  // allowed would make it; the last check shows that this did not happen.
  fs::create_symlink(elsewhere, folder / "deployments.json.lock");
  EXPECT_THAT(store.Record("p", &r), IsError(ErrDeploymentStoreBusy));
  EXPECT_FALSE(fs::exists(elsewhere));
}

TEST_F(DeploymentStoreTest, TemporariesOfADeadWriterAreRemovedByTheNextWrite) {
  fs::create_directories(folder);
  // The first name has the form of a temporary of the data file and must go. The second shares the
  // "deployments.json." beginning but does not end in ".tmp", so it must stay.
  WriteText(folder / "deployments.json.a1B2c3.tmp", "half");
  WriteText(folder / "deployments.json.notes", "not ours");
  const DeployResult r = Published(1, 1);
  ASSERT_THAT(store.Record("p", &r), IsOk());
  EXPECT_THAT(FolderEntries(folder),
              ElementsAre("deployments.json", "deployments.json.lock", "deployments.json.notes"));
}

TEST_F(DeploymentStoreTest, FailedWriteKeepsTheOldFileAndNoTemporary) {
  const DeployResult r = Published(1, 1);
  ASSERT_THAT(store.Record("p", &r), IsOk());
  const std::string before = ReadAll(file);
  // A full disk cannot be staged here; a name the rename cannot replace fails the same step.
  const fs::path blocked = folder / "blocked.json";
  // A file cannot be renamed over a directory, so Save gets as far as its last step and then has a
  // temporary to remove. It is called directly because the store has no operation for another
  // path.
  fs::create_directories(blocked / "inside");
  EXPECT_FALSE(deployment_file::Save(blocked, "{}").ok());
  EXPECT_THAT(FolderEntries(folder), ElementsAre("blocked.json", "deployments.json", "deployments.json.lock"));
  EXPECT_EQ(ReadAll(file), before);
}

TEST(DeploymentStorePathTest, LiesUnderTheLocalApplicationDataFolder) {
  ::setenv("LOCALAPPDATA", "/srv/local-data", 1);
  ::setenv("USERPROFILE", "/home/teacher", 1);
  // Both variables are set here, so this shows that LOCALAPPDATA wins.
  EXPECT_EQ(DefaultDeploymentStorePath(), fs::path("/srv/local-data/TavelundEditor/deployments.json"));
  ::unsetenv("LOCALAPPDATA");
  // With LOCALAPPDATA unset, the folder is derived from USERPROFILE by adding AppData/Local.
  EXPECT_EQ(DefaultDeploymentStorePath(), fs::path("/home/teacher/AppData/Local/TavelundEditor/deployments.json"));
}

TEST(DeployResultTest, JsonOmitsEmptyOptionalKeys) {
  // The unset url, appId, seq, digest and artifactSha256 leave no keys, whereas success and
  // published are written even when false.
  EXPECT_EQ(ToJson(DeployResult{.Success = false, .Published = false, .Target = "webhook", .Message = "웹훅 응답 코드: 404"}),
            R"({"success":false,"published":false,"target":"webhook","message":"웹훅 응답 코드: 404"})");
  EXPECT_EQ(ToJson(DeployResult{.Success = true,
                                .Published = true,
                                .URL = "https://a.example/x",
                                .Target = "tavelund",
                                .Message = "ok",
                                .AppID = 101,
                                .Seq = 3,
                                .Digest = "d",
                                .ArtifactSha256 = "ab"}),
            R"({"success":true,"published":true,"url":"https://a.example/x","target":"tavelund","message":"ok",)"
            R"("appId":101,"seq":3,"digest":"d","artifactSha256":"ab"})");
}

}  // namespace
}  // namespace tavelund::deploy
