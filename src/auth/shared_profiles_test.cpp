/*
 * Exercises the shared profiles store on real files in a test home folder: saving, loading,
 * clearing, locking and setting damaged files aside. The fixture's store runs on a fixed clock, so
 * timestamps and generated tokens can be compared exactly. Tests prepare the file by hand or
 * through Save, then look at the bytes on disk or at what Load returns. Damaged copies land beside
 * the profiles file, where a helper finds them by name.
 */
#include "auth/shared_profiles.h"

#include <sys/stat.h>

#include <chrono>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/file_lock.h"
#include "core/files.h"
#include "core/json_value.h"
#include "support/error_matchers.h"
#include "support/temp_home.h"

namespace tavelund::auth {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using test_support::IsOk;

// 2026-12-15T09:00:00Z
const core::SystemTime kNow = std::chrono::system_clock::from_time_t(1797325200);

class SharedProfilesTest : public ::testing::Test {
 protected:
  fs::path path_ = test_support::TestHome() / "shared_teacher_profiles.json";
  // Built from path_, so it must stay declared after it.
  SharedProfileStore store_{path_, [] { return kNow; }};

  // A true core::Error means failure, hence ASSERT_FALSE. A failed assertion here leaves only this
  // helper; the calling test runs on.
  void WriteFile(std::string_view text) { ASSERT_FALSE(core::WriteWholeFile(path_, text)); }
  std::string ReadFile() { return core::ReadWholeFile(path_).value_or(""); }
};

TEST_F(SharedProfilesTest, PathIsUnderTheLocalAppDataFolder) {
  const fs::path path = SharedProfilesFilePath();
  EXPECT_EQ(path.filename(), "shared_teacher_profiles.json");
  EXPECT_EQ(path.parent_path().filename(), "Tavelund");
  // Asking for the path is what creates the folder.
  EXPECT_TRUE(fs::is_directory(path.parent_path()));
}

TEST_F(SharedProfilesTest, SaveKeepsOtherProgramsMembersAndWritesForTheOwnerOnly) {
  // Save does not set zeta, classroomTheme or periods, so they must survive, as must the second
  // profile. The number 2.50 must keep its last zero, and zeta's members are out of order to show
  // that sorting reaches nested objects.
  WriteFile(R"({"lastActiveEmail":"","profiles":{"kim@school.kr":{"zeta":{"b":1,"a":[2.50]},
      "classroomTheme":"sea","teacherProfile":{"subject":"국어","periods":6}},
      "lee@school.kr":{"userName":"이선생"}},"updatedAt":"x"})");
  ::chmod(path_.c_str(), 0644);
  UserSession session{.IsLoggedIn = true, .UserID = "7", .Email = "Kim@School.kr ",
                      .Name = "김선생", .Nickname = "별", .Provider = "google",
                      .Token = "secret-token", .Grade = "3학년", .AvatarPreset = "fox"};
  ASSERT_THAT(store_.Save(session), IsOk());

  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // The file was set to 0644 before the save, so 0600 shows that the old mode is not carried over.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  const std::string text = ReadFile();
  EXPECT_EQ(text,
            R"({
  "lastActiveEmail": "kim@school.kr",
  "profiles": {
    "kim@school.kr": {
      "accountSyncId": "secret-token",
      "avatarPreset": "fox",
      "classroomTheme": "sea",
      "creatorNickname": "별",
      "provider": "google",
      "teacherProfile": {
        "homeroomGrade": "3학년",
        "periods": 6,
        "subject": "국어"
      },
      "updatedAt": "2026-12-15T09:00:00Z",
      "userEmail": "Kim@School.kr ",
      "userId": "7",
      "userName": "김선생",
      "userSchool": "",
      "zeta": {
        "a": [
          2.50
        ],
        "b": 1
      }
    },
    "lee@school.kr": {
      "userName": "이선생"
    }
  },
  "updatedAt": "2026-12-15T09:00:00Z"
})");
  EXPECT_EQ(store_.Load("").session->Subject, "국어");
}

TEST_F(SharedProfilesTest, LoadUsesFallbacksAndDefaults) {
  WriteFile(R"({"lastActiveEmail":" Park@Gmail.com","profiles":{
      "park@gmail.com":{"email":"PARK@gmail.com","name":"  ","nickname":"하늘","grade":"5",
                        "subject":"수학","school":"  새봄초 "},
      "choi@school.kr":{"userId":"u-9","token":"t-9","provider":"email","userName":"최선생",
                        "teacherProfile":{"homeroomGrade":"2"},"grade":"ignored"}}})");
  auto park = store_.Load("");
  ASSERT_TRUE(park.session);
  // The address comes back as stored, though it is trimmed and lower-cased to find the profile.
  EXPECT_EQ(park.last_active_email, " Park@Gmail.com");
  EXPECT_EQ(park.session->Email, "park@gmail.com");
  // The blank name trims to nothing and there is no userName, so the default applies.
  EXPECT_EQ(park.session->Name, "선생님");
  EXPECT_EQ(park.session->Nickname, "하늘");
  EXPECT_EQ(park.session->CreatorNickname, "하늘");
  EXPECT_EQ(park.session->School, "새봄초");
  // Without a teacherProfile object, grade and subject come from the profile itself.
  EXPECT_EQ(park.session->Grade, "5");
  EXPECT_EQ(park.session->Subject, "수학");
  EXPECT_EQ(park.session->AvatarPreset, "cat");
  EXPECT_EQ(park.session->Provider, "google");
  // The suffix is the fixed clock in Unix seconds.
  EXPECT_EQ(park.session->Token, "tok_shared_1797325200");
  EXPECT_EQ(park.session->UserID, "user_park@gmail.com");
  EXPECT_TRUE(park.session->IsLoggedIn);

  auto choi = store_.Load("CHOI@school.kr");
  ASSERT_TRUE(choi.session);
  EXPECT_EQ(choi.session->UserID, "u-9");
  EXPECT_EQ(choi.session->Token, "t-9");
  EXPECT_EQ(choi.session->Grade, "2");
  // Once a teacherProfile object exists, the profile's own grade and subject are not consulted,
  // even for a member the object lacks.
  EXPECT_EQ(choi.session->Subject, "");
  EXPECT_EQ(choi.session->Provider, "email");

  // Only a blank address falls back to the last active teacher; an unknown one finds nothing.
  EXPECT_FALSE(store_.Load("nobody@school.kr").session);
}

// The files in the profiles file's folder whose names start with "<file>.damaged-".
std::vector<fs::path> DamagedCopies(const fs::path& file) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    // The prefix leaves out the profiles file itself and its lock file.
    if (entry.path().filename().string().starts_with(file.filename().string() + ".damaged-")) {
      found.push_back(entry.path());
    }
  }
  return found;
}

TEST_F(SharedProfilesTest, ADamagedFileIsMovedAsideWholeAndNeverReplaced) {
  const std::string kept = R"("profiles":{"kim@school.kr":{"userName":"김"}})";
  struct Case {
    std::string name;
    std::string text;
  };
  // The size case holds 17 MiB of spaces against a limit of 16 MiB; length is checked before
  // parsing.
  const std::vector<Case> cases = {
      {"trailing comma", "{" + kept + ",}"},
      {"byte-order mark", "\xEF\xBB\xBF{" + kept + "}"},
      {"not JSON", "{not json"},
      {"not an object", "[1,2]"},
      {"profiles not an object", R"({"profiles":[1]})"},
      {"above the size limit", "{" + kept + "," + std::string(17u << 20, ' ') + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Copies from the previous case are removed, so the single copy counted below belongs to this
    // one.
    for (const fs::path& old : DamagedCopies(path_)) fs::remove(old);
    WriteFile(c.text);
    ASSERT_THAT(store_.Save({.IsLoggedIn = true, .Email = "a@b.kr", .Name = "A"}), IsOk());
    std::vector<fs::path> copies = DamagedCopies(path_);
    ASSERT_EQ(copies.size(), 1u);
    // The copy must hold the damaged bytes unchanged, since the profiles in them may still be
    // recovered by hand.
    EXPECT_EQ(core::ReadWholeFile(copies[0]).value_or(""), c.text);
    EXPECT_EQ(store_.Load("").session->Name, "A");
  }
  // A second damaged file beside the first keeps both.
  WriteFile("{");
  // Load may move a damaged file too, as long as it gets the lock. The loop left one copy, and
  // both are set aside at the same clock value, so the time alone cannot keep their names apart.
  EXPECT_FALSE(store_.Load("x@y.kr").session);
  EXPECT_EQ(DamagedCopies(path_).size(), 2u);
}

TEST_F(SharedProfilesTest, AMissingFileCountsAsEmptyAndALinkIsSetAsideNotFollowed) {
  EXPECT_FALSE(store_.Load("").session);
  const fs::path elsewhere = path_.parent_path() / "elsewhere.json";
  ASSERT_FALSE(core::WriteWholeFile(elsewhere, "{}"));
  // create_symlink throws if the path exists, so this also relies on the Load above not having
  // created the file.
  fs::create_symlink(elsewhere, path_);
  ASSERT_THAT(store_.Save({.IsLoggedIn = true, .Email = "a@b.kr", .Name = "A"}), IsOk());
  EXPECT_EQ(core::ReadWholeFile(elsewhere).value_or(""), "{}");
  // symlink_status looks at the path itself; following a link would let a link to a regular file
  // pass.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path_)));
  EXPECT_EQ(DamagedCopies(path_).size(), 1u);
}

TEST_F(SharedProfilesTest, ASaveWaitsForTheLockAndGivesUpWithoutWriting) {
  // A short time-out keeps the refused save quick; the fixture's store would wait 30 seconds.
  SharedProfileStore quick(path_, [] { return kNow; }, std::chrono::milliseconds(100));
  core::Result<core::UniqueFd> held =
      core::AcquireLockFile(core::LockFileOf(path_), std::chrono::seconds(5));
  ASSERT_TRUE(held);
  // The lock is per open file, so a second open in this process competes like another process.
  EXPECT_THAT(quick.Save({.IsLoggedIn = true, .Email = "a@b.kr", .Name = "A"}),
              test_support::IsError(core::ErrFileLockBusy));
  EXPECT_FALSE(fs::exists(path_));
  // Releases the lock, so the same store can now save.
  held->Reset();
  ASSERT_THAT(quick.Save({.IsLoggedIn = true, .Email = "a@b.kr", .Name = "A"}), IsOk());
}

TEST_F(SharedProfilesTest, ASessionWithoutEmailIsSavedUnderDefaultWithoutBecomingLastActive) {
  ASSERT_THAT(store_.Save({.IsLoggedIn = true, .Email = "a@b.kr", .Name = "A"}), IsOk());
  ASSERT_THAT(store_.Save({.IsLoggedIn = true, .Name = "무명"}), IsOk());
  EXPECT_EQ(store_.Load("").last_active_email, "a@b.kr");
  // "default" is looked up like any address and matches the key that Save gives a blank one.
  EXPECT_EQ(store_.Load("default").session->Name, "무명");
  // A signed-out session is not written at all.
  ASSERT_THAT(store_.Save({.IsLoggedIn = false, .Email = "c@d.kr"}), IsOk());
  EXPECT_FALSE(store_.Load("c@d.kr").session);
}

TEST_F(SharedProfilesTest, ClearRemovesOneProfileOrTheLastActiveAndDefault) {
  for (const char* email : {"a@b.kr", "c@d.kr", ""}) {
    ASSERT_THAT(store_.Save({.IsLoggedIn = true, .Email = email, .Name = "x"}), IsOk());
  }
  // c@d.kr is the last active one.
  ASSERT_THAT(store_.Clear("all"), IsOk());
  EXPECT_FALSE(store_.Load("c@d.kr").session);
  EXPECT_FALSE(store_.Load("default").session);
  // Despite its name, "all" spares profiles other than the last active one and "default".
  EXPECT_TRUE(store_.Load("a@b.kr").session);
  EXPECT_EQ(store_.Load("").last_active_email, "");

  ASSERT_THAT(store_.Save({.IsLoggedIn = true, .Email = "c@d.kr", .Name = "x"}), IsOk());
  ASSERT_THAT(store_.Clear(" A@B.kr"), IsOk());
  EXPECT_FALSE(store_.Load("a@b.kr").session);
  EXPECT_EQ(store_.Load("").last_active_email, "c@d.kr");
  ASSERT_THAT(store_.Clear("c@d.kr"), IsOk());
  EXPECT_EQ(store_.Load("").last_active_email, "");
}

TEST_F(SharedProfilesTest, AFifoInPlaceOfTheFileIsNotWaitedOn) {
  // Opening a FIFO for reading normally blocks until a writer appears. The store opens with
  // O_NONBLOCK, sees that it is not a regular file and reports no profile; without that flag this
  // test would hang.
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_FALSE(store_.Load("").session);
}

}  // namespace
}  // namespace tavelund::auth
