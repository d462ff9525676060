/*
 * Checks the form of a device token, its masking, and the way it is saved, looked up and deleted.
 * The form test needs no state; the others run against a fake keyring and a cleared environment
 * variable, because a valid token there would hide the stored one.
 */
#include "deploy/device_token.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "platform/fake/fake_keyring.h"
#include "platform/keyring.h"

namespace tavelund::deploy {
namespace {

class DeviceTokenTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv(kDeviceTokenEnv.data());
    platform::SetKeyring(keyring_);
  }
  void TearDown() override {
    // Tests here set the variable, and it would otherwise carry over into later tests of the same
    // process.
    unsetenv(kDeviceTokenEnv.data());
    platform::SetKeyring(nullptr);
  }
  std::shared_ptr<platform::fake::FakeKeyring> keyring_ =
      std::make_shared<platform::fake::FakeKeyring>();
};

TEST(DeviceTokenForm, PrefixIsTheWholeTestAndMaskShowsAtMostFourCharacters) {
  struct Case {
    std::string_view token;
    bool valid;
    std::string_view masked;
  };
  // Validity is judged on the trimmed text but the mask cuts the raw one, so "  tvt_x \n" is valid
  // and shows as "  tv****". "tvt_" has exactly four characters and is hidden in full. The NUL
  // case needs its length of 9, or the view would end at the NUL.
  const Case cases[] = {
      {"tvt_abcdef", true, "tvt_****"},
      {"tvt_", true, "****"},
      {"  tvt_x \n", true, "  tv****"},
      {"tvt", false, "****"},
      {"TVT_abcdef", false, "TVT_****"},
      {"", false, ""},
      {"tvt_ab\ncd", false, "tvt_****"},
      {"tvt_ab\rcd", false, "tvt_****"},
      {std::string_view("tvt_ab\0cd", 9), false, "tvt_****"},
      {"tvt_ab\x7f", false, "tvt_****"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDeviceToken(c.token), c.valid) << c.token;
    EXPECT_EQ(MaskDeviceToken(c.token), c.masked) << c.token;
  }
}

TEST_F(DeviceTokenTest, EnvironmentWinsOnlyWithAValidToken) {
  ASSERT_FALSE(SaveLinkedDeviceToken("  tvt_stored  "));
  EXPECT_EQ(GetLinkedDeviceToken(), "tvt_stored");
  // An invalid override is passed over, not treated as "no token", so the stored one still counts.
  setenv(kDeviceTokenEnv.data(), "not-a-token", 1);
  EXPECT_EQ(GetLinkedDeviceToken(), "tvt_stored");
  setenv(kDeviceTokenEnv.data(), " tvt_from_env ", 1);
  EXPECT_EQ(GetLinkedDeviceToken(), "tvt_from_env");
}

TEST_F(DeviceTokenTest, SaveRefusesBadTokensAndReportsALockedKeyring) {
  EXPECT_TRUE(core::Is(SaveLinkedDeviceToken("abc_x"), ErrInvalidDeviceToken));
  // With the keyring locked, saving reports the cause through its wrapping, while reading just
  // gives an empty token.
  keyring_->set_locked(true);
  core::Error err = SaveLinkedDeviceToken("tvt_ok");
  EXPECT_TRUE(core::Is(err, platform::ErrKeyringUnavailable));
  EXPECT_TRUE(err.message().starts_with("기기 토큰을 키체인에 저장하지 못했습니다: ")) << err.message();
  EXPECT_EQ(GetLinkedDeviceToken(), "");
}

TEST_F(DeviceTokenTest, ATokenWithControlCharactersIsNeitherSavedNorReportedAsLinked) {
  for (std::string_view token : {std::string_view("tvt_ab\ncd"), std::string_view("tvt_ab\0cd", 9),
                                 std::string_view("tvt_\tx")}) {
    EXPECT_TRUE(core::Is(SaveLinkedDeviceToken(token), ErrDeviceTokenControlCharacters));
    EXPECT_FALSE(keyring_->Get(kDeviceTokenService, kDeviceTokenAccount));
  }
  // Saved by an earlier version that let it through: not linked, so deploys ask to link again.
  ASSERT_FALSE(keyring_->Set(kDeviceTokenService, kDeviceTokenAccount, "tvt_ab\ncd"));
  EXPECT_EQ(GetLinkedDeviceToken(), "");
  // The override is held to the same test, so this value cannot carry a second header line into a
  // request.
  setenv(kDeviceTokenEnv.data(), "tvt_env\nX-Other: 1", 1);
  EXPECT_EQ(GetLinkedDeviceToken(), "");
}

TEST_F(DeviceTokenTest, DeleteReportsAMissingEntry) {
  EXPECT_TRUE(core::Is(DeleteLinkedDeviceToken(), platform::ErrSecretNotFound));
  ASSERT_FALSE(SaveLinkedDeviceToken("tvt_1"));
  EXPECT_FALSE(DeleteLinkedDeviceToken());
  EXPECT_EQ(GetLinkedDeviceToken(), "");
}

}  // namespace
}  // namespace tavelund::deploy
