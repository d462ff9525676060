/*
 * Runs the auth module's operations against a fake sign-in service and a profile file in a
 * temporary home, then compares the JSON replies and the file's text. Calls go through a kernel
 * registry in the fixture, except where a test builds its own module. Restart() swaps in a new
 * module over the same path, which separates what was saved from what was only in memory. A test
 * that calls loginGoogle through the fixture must set browser_ first, because the opener
 * dereferences it.
 */
#include "modules/auth/auth_module.h"

#include <sys/stat.h>

#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "auth/testing/fake_sign_in.h"
#include "core/files.h"
#include "kernel/registry.h"
#include "support/temp_home.h"

namespace tavelund::modules::auth {
namespace {

namespace fs = std::filesystem;
namespace signin_testing = tavelund::auth::testing;
using ::testing::HasSubstr;
using ::testing::Not;

// 2026-12-15T09:00:00Z
const core::SystemTime kNow = std::chrono::system_clock::from_time_t(1797325200);

// Members are destroyed in reverse order, so kernel_ goes first, while the browser and service its
// module refers to still exist.
class AuthModuleTest : public ::testing::Test {
 protected:
  // path_ and service_ are initialised before this body runs. browser_ is still null, which is
  // fine because the opener reads it only when a sign-in starts.
  AuthModuleTest() { Restart(); }

  // A fresh module, as in a new editor process: nothing in memory, the same file on disk.
  void Restart() {
    kernel_ = std::make_unique<kernel::ModuleRegistry>();
    ASSERT_FALSE(kernel_->Register(std::make_shared<Module>(ModuleSetup{
        .base_url = service_.BaseUrl(),
        .open_browser = [this](std::string_view url) { return browser_->Open(url); },
        .profiles_path = path_,
        .now = [] { return kNow; },
    })));
  }

  core::Partial<std::string> Call(std::string_view operation, std::string_view payload = "{}") {
    return kernel_->Invoke(core::Context::Background(), "auth", operation, payload);
  }
  // An error is reported without ending the test, and the value is returned either way.
  std::string Ok(std::string_view operation, std::string_view payload = "{}") {
    auto answer = Call(operation, payload);
    EXPECT_FALSE(answer.error) << operation << ": " << answer.error.message();
    return answer.value;
  }
  // A file that cannot be read counts as empty text.
  std::string File() { return core::ReadWholeFile(path_).value_or(""); }

  fs::path path_ = test_support::TestHome() / "shared_teacher_profiles.json";
  signin_testing::FakeSignInService service_;
  std::unique_ptr<signin_testing::FollowingBrowser> browser_;
  std::unique_ptr<kernel::ModuleRegistry> kernel_;
};

TEST_F(AuthModuleTest, SignInIsKeptInTheSharedFileAndRestoredByAFreshModule) {
  service_.Reply(200, R"({"session_token":"tok-secret","account":{"id":3,"email":"Kim@School.kr",
      "display_name":"김선생","school_name":"한빛초","creator_nickname":"별"}})");
  // Echoing the state taken from the sign-in URL is what lets the callback pass the state check.
  browser_ = std::make_unique<signin_testing::FollowingBrowser>(
      [](const std::string& state) { return "code=c&state=" + state; });
  const std::string signed_in = Ok("loginGoogle", R"({"grade":"4학년","subject":"과학"})");
  // Grade and subject come from the request and the account fields from the service's reply: the
  // numeric id 3 becomes "3", and creator_nickname fills both nickname keys. The avatar is in
  // neither input, so "cat" is a default.
  EXPECT_EQ(signed_in,
            R"({"isLoggedIn":true,"userId":"3","email":"Kim@School.kr","name":"김선생",)"
            R"("nickname":"별","creatorNickname":"별","provider":"google","token":"tok-secret",)"
            R"("school":"한빛초","grade":"4학년","subject":"과학","avatarPreset":"cat"})");
  EXPECT_EQ(browser_->Finish(), 200);
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone, as the
  // file holds the session token.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_THAT(File(), HasSubstr(R"("lastActiveEmail": "kim@school.kr")"));

  Restart();
  // Nothing is in memory after the restart, so this call has to adopt the last active profile from
  // disk.
  const std::string restored = Ok("getSession", "");
  EXPECT_THAT(restored, HasSubstr(R"("isLoggedIn":true)"));
  EXPECT_THAT(restored, HasSubstr(R"("token":"tok-secret")"));
  // The profile is keyed by the lower-case address, so the restored email differs from the sign-in
  // reply, which kept the service's spelling.
  EXPECT_THAT(restored, HasSubstr(R"("email":"kim@school.kr")"));
  EXPECT_THAT(restored, HasSubstr(R"("grade":"4학년")"));
}

TEST_F(AuthModuleTest, WithoutAFileThereIsNoSession) {
  EXPECT_EQ(Ok("getSession"), R"({"isLoggedIn":false})");
  EXPECT_EQ(Ok("reloadSharedProfile"), R"({"isLoggedIn":false})");
  // Signing out with no session and no file is a success, not an error.
  EXPECT_EQ(Ok("logout"), R"({"isLoggedIn":false})");
}

TEST_F(AuthModuleTest, UpdateProfileStartsALocalSessionAndANicknameSetsBoth) {
  const std::string session = Ok("updateProfile", R"({"nickname":"하늘","school":"새봄초"})");
  // The user id is "user_" plus the fixed clock's epoch seconds, 1797325200. Empty email and token
  // are still written, while the empty grade, subject and avatar keys are left out.
  EXPECT_EQ(session,
            R"({"isLoggedIn":true,"userId":"user_1797325200","email":"","name":"선생님",)"
            R"("nickname":"하늘","creatorNickname":"하늘","provider":"email","token":"",)"
            R"("school":"새봄초"})");
  EXPECT_THAT(File(), HasSubstr(R"("creatorNickname": "하늘")"));
  // Saved under "default", which never becomes the last active teacher.
  EXPECT_THAT(File(), HasSubstr(R"("lastActiveEmail": "")"));
  // Unreadable text counts as "{}", so every field arrives blank and the stored nickname stays.
  EXPECT_THAT(Ok("updateProfile", "not json"), HasSubstr(R"("nickname":"하늘")"));
}

TEST_F(AuthModuleTest, LogoutClearsTheProfileAndARestartStaysSignedOut) {
  ASSERT_FALSE(core::WriteWholeFile(path_, R"({"lastActiveEmail":"lee@school.kr","profiles":{
      "lee@school.kr":{"userName":"이선생","accountSyncId":"t"},"kim@school.kr":{"userName":"김"}}})"));
  EXPECT_THAT(Ok("getSession"), HasSubstr(R"("name":"이선생")"));
  EXPECT_EQ(Ok("logout"), R"({"isLoggedIn":false})");
  // The address was both a profile key and lastActiveEmail, so its absence shows that logout
  // cleared the two together.
  EXPECT_THAT(File(), Not(HasSubstr("lee@school.kr")));
  EXPECT_THAT(File(), HasSubstr("kim@school.kr"));
  Restart();
  // Kim's profile is still on file but is not adopted, since restoring follows lastActiveEmail and
  // not whichever profile remains.
  EXPECT_EQ(Ok("getSession"), R"({"isLoggedIn":false})");
}

TEST_F(AuthModuleTest, SigningOutASessionWithoutEmailKeepsOtherTeachersProfiles) {
  ASSERT_FALSE(core::WriteWholeFile(path_, R"({"lastActiveEmail":"lee@school.kr","profiles":{
      "lee@school.kr":{"userName":"이선생","accountSyncId":"t"}}})"));
  // The second round starts from the file the first one left, so Lee's profile has to survive both
  // ways of signing out.
  for (std::string_view sign_out : {"logout", "syncSession"}) {
    SCOPED_TRACE(sign_out);
    Ok("syncSession", R"({"isLoggedIn":true,"userId":"9","name":"무명","provider":"email"})");
    // A session without an email is filed under "default". Signing out must remove that entry, not
    // the one lastActiveEmail points to.
    EXPECT_THAT(File(), HasSubstr(R"("default")"));
    EXPECT_EQ(Ok(sign_out, sign_out == "logout" ? "{}" : ""), R"({"isLoggedIn":false})");
    EXPECT_THAT(File(), Not(HasSubstr(R"("default")")));
    EXPECT_THAT(File(), HasSubstr(R"("lastActiveEmail": "lee@school.kr")"));
    EXPECT_THAT(File(), HasSubstr("이선생"));
  }
}

TEST_F(AuthModuleTest, SharedProfileLookupLeavesTheSessionAlone) {
  Ok("updateProfile", R"({"name":"박선생"})");
  EXPECT_EQ(Ok("getSharedProfile", R"({"email":"nobody@school.kr"})"),
            R"({"found":false,"lastActiveEmail":"","session":null})");
  EXPECT_THAT(Ok("getSession"), HasSubstr(R"("name":"박선생")"));
}

TEST_F(AuthModuleTest, SyncSessionAdoptsOrDropsTheSession) {
  // The keys stand in the order the writer emits them, so the reply can be compared with the
  // request byte for byte.
  const std::string incoming =
      R"({"isLoggedIn":true,"userId":"9","email":"choi@school.kr","name":"최","provider":"google","token":"x"})";
  EXPECT_EQ(Ok("syncSession", incoming), incoming);
  EXPECT_THAT(File(), HasSubstr(R"("lastActiveEmail": "choi@school.kr")"));
  EXPECT_EQ(Ok("syncSession", ""), R"({"isLoggedIn":false})");
  EXPECT_THAT(File(), Not(HasSubstr("choi@school.kr")));

  auto refused = Call("syncSession", "not json");
  EXPECT_THAT(refused.error.message(), ::testing::StartsWith("invalid session payload: "));
}

TEST_F(AuthModuleTest, ASignInFailureLeavesTheSessionAsItWas) {
  Ok("updateProfile", R"({"name":"그대로"})");
  // This callback ignores the real state and sends "forged", so the sign-in fails while waiting
  // and needs no service reply.
  browser_ = std::make_unique<signin_testing::FollowingBrowser>(
      [](const std::string&) { return std::string("code=c&state=forged"); });
  auto failed = Call("loginGoogle");
  EXPECT_EQ(failed.error.message(),
            "Google 로그인 인증 대기 실패: 인증 상태(State/Nonce) 검증에 실패했습니다");
  EXPECT_THAT(Ok("getSession"), HasSubstr(R"("name":"그대로")"));
}

TEST_F(AuthModuleTest, CancelLoginEndsAWaitingSignIn) {
  std::promise<void> opened;
  // Built outside the registry with an opener that reports success but never visits the URL, so
  // the sign-in keeps waiting until it is cancelled.
  auto module = std::make_shared<Module>(ModuleSetup{
      .base_url = service_.BaseUrl(),
      .open_browser =
          [&](std::string_view) {
            // A promise can be set only once, so the opener must run exactly once here.
            opened.set_value();
            return core::Error();
          },
      .profiles_path = path_,
  });
  // loginGoogle blocks until the sign-in ends, so it needs a thread of its own for cancelLogin to
  // overlap it.
  auto login = std::async(std::launch::async, [&] {
    return module->Invoke(core::Context::Background(), "loginGoogle", "{}");
  });
  // Without this wait cancelLogin could run before there is a sign-in to end, and the login would
  // then sit out its 180-second default.
  opened.get_future().wait();
  EXPECT_EQ(module->Invoke(core::Context::Background(), "cancelLogin", "").value, R"({"ok":true})");
  EXPECT_EQ(login.get().error.message(), "Google 로그인 인증 대기 실패: context canceled");
  EXPECT_EQ(module->Invoke(core::Context::Background(), "getSession", "").value,
            R"({"isLoggedIn":false})");
}

TEST_F(AuthModuleTest, UnknownOperationsAreNamed) {
  // No service address or opener is given: an unknown name is refused before either would be
  // needed.
  Module module(ModuleSetup{.profiles_path = path_});
  EXPECT_EQ(module.Invoke(core::Context::Background(), "deleteAll", "{}").error.message(),
            "unknown auth operation: deleteAll");
}

}  // namespace
}  // namespace tavelund::modules::auth
