// The release signing tool: what it writes verifies with the matching public key, and a private
// key file others could read is refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <filesystem>

#include "core/subprocess.h"
#include "support/error_matchers.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"
#include "update/manifest.h"
#include "update/testing/release_fixture.h"

namespace tavelund::update {
namespace {

namespace fs = std::filesystem;
using test_support::IsOk;
using test_support::TestHome;
using test_support::WriteText;

// The PEM form `openssl genpkey -algorithm ed25519` writes, of the key with `seed_byte`.
std::string PrivateKeyPem(unsigned char seed_byte) {
  // One byte decides the whole key: 7 gives a seed of 32 bytes of 7, the same key as
  // TestSigningKey(7), which the first test below trusts.
  unsigned char seed[32];
  std::fill(std::begin(seed), std::end(seed), seed_byte);
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed);
  BIO* bio = BIO_new(BIO_s_mem());
  // No cipher is given, so the PEM is unencrypted and reading it needs no passphrase.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  // data points into the BIO's own memory, so the text is copied into pem before the BIO is freed.
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pem;
}

// Runs the real signing program as a child process on files written below TestHome().
class SignManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = TestHome() / "keys" / "release.pem";
    WriteText(key_, PrivateKeyPem(7));
    // The tool refuses a key with any permission for group or others, so the mode is set
    // explicitly.
    fs::permissions(key_, fs::perms(0600));
    WriteText(TestHome() / "installer.tar.gz", installer_);
    // sha256, size, publishedAt and keyId are left out, so their values in the output must come
    // from the tool.
    WriteText(TestHome() / "in.json",
              R"({"schemaVersion":"1","version":"0.1.97","minSecureVersion":"0.1.0",)"
              R"("channel":"buildtest","platform":"linux/amd64","releaseNotes":"고친 점"})");
  }
  // The fixed time makes publishedAt comparable, and without --key-id the default applies. The
  // result carries the output beside the error, so a test can read the message of a failed run.
  core::Partial<core::ProcessOutput> Sign() {
    return core::RunProcess(
        core::Context::Background(),
        {.program = TAVELUND_SIGN_MANIFEST_BINARY,
         .args = {"--key", key_.string(), "--installer", (TestHome() / "installer.tar.gz").string(),
                  "--manifest", (TestHome() / "in.json").string(), "--package-url",
                  "https://releases.example/p.tar.gz", "--published-at", "2026-12-15T09:00:00Z"},
         .output = core::OutputMode::kSeparate});
  }

  fs::path key_;
  // Need not be a real archive: the tool only hashes and measures it, here 11 bytes.
  const std::string installer_ = "the archive";
};

TEST_F(SignManifestTest, FillsAndSignsWhatTheFeedVerifies) {
  core::Partial<core::ProcessOutput> run = Sign();
  ASSERT_THAT(run.error, IsOk()) << run.value.err;
  core::Result<Manifest> signed_manifest = ParseManifest(run.value.out);
  ASSERT_TRUE(signed_manifest) << run.value.out;
  EXPECT_EQ(signed_manifest->SHA256, CalculateSHA256(installer_));
  EXPECT_EQ(signed_manifest->Size, static_cast<std::int64_t>(installer_.size()));
  EXPECT_EQ(signed_manifest->KeyID, "p1-2026");
  EXPECT_EQ(signed_manifest->PublishedAt, "2026-12-15T09:00:00Z");
  EXPECT_EQ(signed_manifest->ReleaseNotes, "고친 점");

  auto store = testing::StoreTrusting(testing::TestSigningKey(7));
  // The payload digest is computed here and not copied from the manifest, so a wrong sha256 from
  // the tool would fail the check.
  VerifyParams params{.current_version = "0.1.96",
                      .expected_channel = "buildtest",
                      .expected_platform = "linux/amd64",
                      .key_store = store.get(),
                      .payload_sha256 = CalculateSHA256(installer_)};
  EXPECT_THAT(VerifyManifest(*signed_manifest, params), IsOk());
  EXPECT_THAT(run.value.err, ::testing::HasSubstr(testing::TestSigningKey(7).PublicKeyBase64()));
}

TEST_F(SignManifestTest, RefusesAKeyFileOthersCanRead) {
  fs::permissions(key_, fs::perms(0640));
  core::Partial<core::ProcessOutput> run = Sign();
  EXPECT_TRUE(run.error);
  // A refused run must not leave part of a manifest on standard output.
  EXPECT_EQ(run.value.out, "");
  EXPECT_THAT(run.value.err, ::testing::HasSubstr("readable by others"));

  // The mode is put right again first, so the link is the only reason left to refuse.
  fs::permissions(key_, fs::perms(0600));
  fs::rename(key_, TestHome() / "keys" / "real.pem");
  fs::create_symlink(TestHome() / "keys" / "real.pem", key_);  // a link is not followed
  EXPECT_TRUE(Sign().error);
}

}  // namespace
}  // namespace tavelund::update
