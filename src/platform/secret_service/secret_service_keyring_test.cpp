// The Secret Service keyring against a real GNOME Keyring. Run only through
// tests/keyring/with_private_keyring, which starts a private session bus (and, unless told
// otherwise, a keyring daemon unlocked with a test password) under a temporary HOME; without it
// every test here skips, so the developer's own keyring is never touched.
#include "platform/secret_service/secret_service_keyring.h"

#include <libsecret/secret.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "deploy/device_link_account.h"
#include "deploy/device_token.h"
#include "support/error_matchers.h"
#include "support/temp_home.h"

namespace tavelund::platform::secret_service {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using test_support::IsOk;

constexpr std::string_view kService = "tavelund-integration";
constexpr std::string_view kAccount = "tvt-token";

// The wrapper's folder (HOME, XDG folders, the keyring daemon's files), or "" outside it.
std::string WrapperRoot() {
  const char* root = std::getenv("TAVELUND_KEYRING_TEST_ROOT");
  return root != nullptr ? root : "";
}

// Every regular file under `dir` whose bytes contain `needle`.
std::vector<fs::path> FilesHolding(const fs::path& dir, std::string_view needle) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.find(needle) != std::string::npos) found.push_back(it->path());
  }
  return found;
}

class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (WrapperRoot().empty()) GTEST_SKIP() << "run through tests/keyring/with_private_keyring";
    platform::SetKeyring(keyring_);
    unsetenv(std::string(deploy::kDeviceTokenEnv).c_str());
  }
  void TearDown() override { platform::SetKeyring(nullptr); }

  std::shared_ptr<KeyringStore> keyring_ = NewSecretServiceKeyring();
};

using SecretService_unlocked = SecretServiceTest;
using SecretService_locked = SecretServiceTest;
using SecretService_absent = SecretServiceTest;
using SecretService_stalled = SecretServiceTest;

TEST_F(SecretService_unlocked, SetGetReplaceAndDeleteRoundTrip) {
  EXPECT_TRUE(core::Is(keyring_->Get(kService, kAccount).error(), ErrSecretNotFound));
  EXPECT_TRUE(core::Is(keyring_->Delete(kService, kAccount), ErrSecretNotFound));

  ASSERT_FALSE(keyring_->Set(kService, kAccount, "tvt_first"));
  ASSERT_FALSE(keyring_->Set(kService, "other-account", "other"));
  ASSERT_FALSE(keyring_->Set(kService, kAccount, "tvt_second"));  // replaces, never a second entry
  EXPECT_EQ(keyring_->Get(kService, kAccount).value_or(""), "tvt_second");
  EXPECT_EQ(keyring_->Get(kService, "other-account").value_or(""), "other");

  ASSERT_FALSE(keyring_->Delete(kService, kAccount));
  EXPECT_TRUE(core::Is(keyring_->Get(kService, kAccount).error(), ErrSecretNotFound));
  EXPECT_TRUE(core::Is(keyring_->Delete(kService, kAccount), ErrSecretNotFound));
  EXPECT_EQ(keyring_->Get(kService, "other-account").value_or(""), "other");

  // A NUL in a name is refused before it can shorten the name to another entry's.
  using namespace std::string_literals;
  EXPECT_THAT(keyring_->Set(kService, "other-account\0x"s, "evil").message(), HasSubstr("NUL"));
  EXPECT_EQ(keyring_->Get(kService, "other-account").value_or(""), "other");
}

TEST_F(SecretService_unlocked, EntryIsLabelledInTheDefaultCollectionAndNeverInClearOnDisk) {
  const std::string secret = "tvt_on-disk-probe-7c1e9a";
  ASSERT_FALSE(deploy::SaveLinkedDeviceToken("  " + secret + " "));
  EXPECT_EQ(deploy::GetLinkedDeviceToken(), secret);

  // What a keyring manager shows, read with libsecret itself.
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr) << (error ? error->message : "");
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_LOAD_ITEMS, nullptr, &error);
  ASSERT_NE(collection, nullptr) << (error ? error->message : "");
  std::vector<std::string> labels;
  GList* items = secret_collection_get_items(collection);
  for (GList* node = items; node != nullptr; node = node->next) {
    gchar* label = secret_item_get_label(static_cast<SecretItem*>(node->data));
    labels.emplace_back(label);
    g_free(label);
  }
  g_list_free_full(items, g_object_unref);
  g_object_unref(collection);
  g_object_unref(service);
  EXPECT_THAT(labels, ::testing::Contains("타벨룬드 에디터: tavelund-integration/tvt-token"));

  // The daemon keeps its collection encrypted on disk; nothing of ours holds the token in clear.
  const fs::path keyrings = fs::path(WrapperRoot()) / "home" / ".local" / "share" / "keyrings";
  ASSERT_TRUE(fs::exists(keyrings / "login.keyring"))
      << "the keyring daemon wrote no keyring file: there was nothing to check";
  EXPECT_THAT(FilesHolding(WrapperRoot(), secret), ::testing::IsEmpty());
  EXPECT_THAT(FilesHolding(test_support::TestHome(), secret), ::testing::IsEmpty());
}

TEST_F(SecretService_unlocked, TheLaunchersAccountIsReadWhateverSchemaItWasSavedWith) {
  static const SecretSchema kLauncherSchema = {
      "org.freedesktop.Secret.Generic",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}},
  };
  GError* error = nullptr;
  ASSERT_TRUE(secret_password_store_sync(
      &kLauncherSchema, SECRET_COLLECTION_DEFAULT, "launcher", R"({"email":"kim@school.kr"})",
      nullptr, &error, "service", "velmora-launcher", "account", "session-credentials", nullptr))
      << (error ? error->message : "");
  std::optional<deploy::LinkedAccount> account = deploy::GetLinkedAccount();
  ASSERT_TRUE(account);
  EXPECT_EQ(account->email, "kim@school.kr");
}

TEST_F(SecretService_locked, ALockedCollectionRefusesWithoutAPrompt) {
  ASSERT_FALSE(keyring_->Set(kService, kAccount, "tvt_before_lock"));

  // Lock the default collection, as a screen lock or the keyring manager would.
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr);
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr);
  GList* objects = g_list_append(nullptr, collection);
  ASSERT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1)
      << (error ? error->message : "");
  g_list_free(objects);
  g_object_unref(collection);
  g_object_unref(service);

  core::Error saved = deploy::SaveLinkedDeviceToken("tvt_after_lock");
  EXPECT_TRUE(core::Is(saved, ErrKeyringUnavailable));
  EXPECT_THAT(saved.message(),
              StartsWith("기기 토큰을 키체인에 저장하지 못했습니다: 키체인을 사용할 수 없습니다 "
                         "(잠겨 있거나 비밀 저장 서비스가 없습니다): 키체인이 잠겨 있습니다."));
  EXPECT_TRUE(core::Is(keyring_->Get(kService, kAccount).error(), ErrKeyringUnavailable));
  EXPECT_TRUE(core::Is(keyring_->Delete(kService, kAccount), ErrKeyringUnavailable));
  EXPECT_EQ(deploy::GetLinkedDeviceToken(), "");
}

TEST_F(SecretService_absent, NoServiceOnTheBusMakesEveryCallUnavailable) {
  core::Error saved = deploy::SaveLinkedDeviceToken("tvt_nowhere");
  EXPECT_TRUE(core::Is(saved, ErrKeyringUnavailable));
  EXPECT_THAT(saved.message(),
              StartsWith("기기 토큰을 키체인에 저장하지 못했습니다: 키체인을 사용할 수 없습니다 "
                         "(잠겨 있거나 비밀 저장 서비스가 없습니다): 세션 버스의 비밀 저장 "
                         "서비스에 연결하지 못했습니다: "));
  EXPECT_TRUE(core::Is(keyring_->Get(kService, kAccount).error(), ErrKeyringUnavailable));
  EXPECT_TRUE(core::Is(keyring_->Delete(kService, kAccount), ErrKeyringUnavailable));
  // Nothing went to a file instead.
  EXPECT_THAT(FilesHolding(WrapperRoot(), "tvt_nowhere"), ::testing::IsEmpty());
  EXPECT_THAT(FilesHolding(test_support::TestHome(), "tvt_nowhere"), ::testing::IsEmpty());
}

}  // namespace
}  // namespace tavelund::platform::secret_service

namespace tavelund::platform::secret_service {
namespace {

// A service that owns its bus name but never answers (its process stopped) ends every call at
// the keyring's own time limit instead of holding the caller.
TEST_F(SecretService_stalled, AServiceThatNeverAnswersIsGivenUpOn) {
  const char* pid_text = std::getenv("TAVELUND_KEYRING_DAEMON_PID");
  ASSERT_NE(pid_text, nullptr);
  const pid_t daemon = static_cast<pid_t>(std::atoi(pid_text));
  // The set-up save has the keyring's ordinary limit: only the calls during the stall are meant
  // to meet the short one, and a busy machine may take longer than 300 ms for a first save.
  ASSERT_THAT(keyring_->Set(kService, kAccount, "tvt_before_stall"), IsOk());
  auto keyring = NewSecretServiceKeyring({.timeout = std::chrono::milliseconds(300)});
  // The short-limit keyring opens its session while the service still answers; a busy machine
  // may need a few tries, and only a session that answered once shows what a stall does.
  bool answered = false;
  for (int attempt = 0; attempt < 50 && !answered; ++attempt) {
    answered = keyring->Get(kService, kAccount).has_value();
  }
  ASSERT_TRUE(answered) << "the keyring never answered within 300 ms before the stall";

  ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
  const core::Error saved = keyring->Set(kService, kAccount, "tvt_during_stall");
  const core::Result<std::string> read = keyring->Get(kService, kAccount);
  const core::Error deleted = keyring->Delete(kService, kAccount);
  ASSERT_EQ(::kill(daemon, SIGCONT), 0);

  const std::string timed_out = "비밀 저장 서비스가 300밀리초 안에 응답하지 않았습니다";
  EXPECT_TRUE(core::Is(saved, ErrKeyringUnavailable));
  EXPECT_THAT(saved.message(), HasSubstr(timed_out));
  EXPECT_THAT(read.error().message(), HasSubstr(timed_out));
  EXPECT_THAT(deleted.message(), HasSubstr(timed_out));
  // The service answers again once it runs, and nothing of the stalled calls took effect.
  EXPECT_EQ(keyring->Get(kService, kAccount).value_or(""), "tvt_before_stall");
}

}  // namespace
}  // namespace tavelund::platform::secret_service
