// The update feed against the platform simulator's release server over HTTPS, and the attacks a
// hostile or broken release server can make. The simulator signs with its own key, which the
// feed is given through VELMORA_EDITOR_SIGNING_PUBLIC_KEY.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "core/files.h"
#include "core/json.h"
#include "simulator/testing/running_simulator.h"
#include "support/error_matchers.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"
#include "update/update_feed.h"

namespace tavelund::update {

// Holds the one member these tests read from the simulator's info file, the public key it signs
// releases with.
struct SimInfo {
  std::string releasePublicKey;
};
// Stands in SimInfo's own namespace, where argument-dependent lookup on
// std::type_identity<SimInfo> finds it.
constexpr auto JsonFields(std::type_identity<SimInfo>) {
  return std::tuple{json::Field("releasePublicKey", &SimInfo::releasePublicKey)};
}

namespace {

namespace fs = std::filesystem;
using sim::testing::RunningSimulator;
using test_support::IsError;
using test_support::IsOk;
using test_support::ReadAll;
using test_support::TestHome;

// The path matters: PublicPackageURL gives a fallback address only for this default manifest path
// over https, and the last test depends on that fallback.
constexpr std::string_view kManifestUrl =
    "https://releases.velmora.test/api/releases/buildtest/manifest?app=editor-test";

// One simulator serves the whole suite, while SetUp puts its release, its faults and the key
// variable back before each test.
class UpdateFeedSimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto started = RunningSimulator::Start();
    ASSERT_TRUE(started) << started.error().message();
    // The raw static pointer takes over ownership here, and TearDownTestSuite deletes it.
    sim_ = started->release();
    SimInfo info;
    ASSERT_THAT(json::Read(ReadAll(sim_->info_path()), info), IsOk());
    sim_key_ = info.releasePublicKey;
  }
  static void TearDownTestSuite() { delete sim_; }

  // A fault armed by an earlier test would otherwise answer this one's requests. The key is set
  // again each time because one refusal case removes it.
  void SetUp() override {
    Control("/reset", "");
    Control("/faults/clear", "");
    setenv("VELMORA_EDITOR_SIGNING_PUBLIC_KEY", sim_key_.c_str(), 1);
  }
  void TearDown() override { unsetenv("VELMORA_EDITOR_SIGNING_PUBLIC_KEY"); }

  UpdateFeedOptions Options() {
    // KeyStore stays unset, so the feed builds its default store, which takes the simulator's key
    // from the environment. Platform is fixed so that the tests don't depend on the machine they
    // run on.
    return {.ManifestURL = std::string(kManifestUrl),
            .Platform = "linux/amd64",
            .HTTPClient = core::NewCurlHttpClient(sim_->ClientOptions()),
            .StagingDir = staging_.string(),
            .installer_runner = [this](const StagedInstaller& installer) {
              ran_.push_back(installer.path);
              return core::Error();
            }};
  }
  // Returns void because ASSERT needs it. A failed ASSERT marks the test as failed but leaves only
  // this function, so the calling test runs on.
  void Control(std::string_view path, std::string body) {
    auto answer = sim_->Control("POST", path, std::move(body));
    ASSERT_TRUE(answer) << answer.error().message();
    ASSERT_EQ(answer->status, 200) << answer->body;
  }
  // Nothing but finished installers in the staging folder: no ".part" ever stays.
  std::vector<std::string> Staged() const {
    std::vector<std::string> names;
    // A refusal may come before the folder exists, and directory_iterator would throw on a missing
    // one.
    if (!fs::exists(staging_)) return names;
    for (const auto& e : fs::directory_iterator(staging_)) names.push_back(e.path().filename());
    return names;
  }
  // Checks and downloads; the first error.
  core::Error CheckAndDownload(UpdateFeedOptions options) {
    auto feed = NewUpdateFeed("0.1.96", std::move(options));
    core::Result<UpdateCheck> check = feed->CheckForUpdates(ctx_);
    if (!check) return check.error();
    // Does not look at `available`, so the download itself must refuse whatever the check merely
    // declined to offer.
    return feed->DownloadUpdate(ctx_, check->manifest).err();
  }

  static RunningSimulator* sim_;
  static std::string sim_key_;
  const fs::path staging_ = TestHome() / "it's staging";
  std::vector<std::string> ran_;
  const core::Context ctx_ = core::Context::Background();
};

RunningSimulator* UpdateFeedSimTest::sim_ = nullptr;
std::string UpdateFeedSimTest::sim_key_;

TEST_F(UpdateFeedSimTest, ChecksDownloadsAndHandsOverTheRelease) {
  // In the raw string "\n" is two characters, which the simulator's JSON parser turns into a real
  // newline.
  Control("/release", R"({"installer":"#!/bin/sh\necho installing\n"})");
  auto feed = NewUpdateFeed("0.1.96", Options());
  core::Result<UpdateCheck> check = feed->CheckForUpdates(ctx_);
  ASSERT_TRUE(check) << check.error().message();
  EXPECT_TRUE(check->available);
  EXPECT_EQ(check->manifest.Version, "0.1.97");
  std::int64_t last_progress = 0;
  core::Result<std::string> path = feed->DownloadUpdate(
      ctx_, check->manifest, [&](std::int64_t done, std::int64_t) { last_progress = done; });
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(ReadAll(*path), "#!/bin/sh\necho installing\n");
  // The last report must equal the manifest's size: 9 + 1 + 15 + 1 = 26 bytes for this script.
  EXPECT_EQ(last_progress, check->manifest.Size);
  // The path carries a single quote; it reaches the runner unchanged, as one value.
  EXPECT_EQ(fs::path(*path).parent_path(), staging_);
  ASSERT_THAT(feed->ApplyUpdate(*path), IsOk());
  EXPECT_THAT(ran_, ::testing::ElementsAre(*path));

  // The running version itself is found but not offered.
  check = NewUpdateFeed("0.1.97", Options())->CheckForUpdates(ctx_);
  ASSERT_TRUE(check);
  EXPECT_FALSE(check->available);
}

TEST_F(UpdateFeedSimTest, ReleaseServerAttacksAreRefused) {
  // One refusal case: what to change on the server or in the options, and the error expected. An
  // empty string or function means no change, and second_fault comes last so that rows can leave
  // it out.
  struct Attack {
    const char* name;
    std::string release;  // body of POST /control/release, when changed
    std::string fault;    // body of POST /control/fault, when armed
    std::function<void(UpdateFeedOptions&)> options;
    const core::Error& sentinel;
    std::string second_fault = {};
  };
  // A manifest the simulator signed, with one signed member changed afterwards.
  core::Result<core::HttpResponse> manifest_text =
      core::NewCurlHttpClient(sim_->ClientOptions())->Do(ctx_, {.url = std::string(kManifestUrl)});
  ASSERT_TRUE(manifest_text);
  std::string tampered = manifest_text->body;
  // Replaces 8 characters, the six of 0.1.97 and its two quotes, with a text of equal length, so
  // the JSON stays well formed and just the signature stops matching.
  tampered.replace(tampered.find("\"0.1.97\""), 8, "\"0.1.99\"");
  json::Writer w;
  // Writes the manifest as a quoted, escaped JSON string, because the fault body below carries it
  // as the value of "body".
  w.String(tampered);
  const std::string tampered_json = w.Take();

  // Each row breaks one thing. The size row serves 5000 bytes against a limit of 4096. The last
  // row needs two faults, since a 404 from the package address alone sends the download on to the
  // public files path.
  const Attack attacks[] = {
      {"signed with a key we do not trust", "", "",
       [](UpdateFeedOptions& o) {
         unsetenv("VELMORA_EDITOR_SIGNING_PUBLIC_KEY");
         o.KeyStore = DefaultTrustedKeyStore();  // our own keys only
       },
       ErrInvalidSignature},
      {"signed field changed",
       "",
       R"({"service":"manifest","status":200,"body":)" + tampered_json + "}",
       {},
       ErrInvalidSignature},
      {"downgrade", R"({"version":"0.1.95"})", "", {}, ErrDowngrade},
      {"below the minimum secure version",
       R"({"version":"0.0.9","minSecureVersion":""})",
       "",
       {},
       ErrBelowMinSecure},
      {"another channel", R"({"channel":"stable"})", "", {}, ErrChannelMismatch},
      {"another platform", R"({"platform":"windows/amd64"})", "", {}, ErrPlatformMismatch},
      {"installer bytes swapped",
       "",
       R"({"service":"installer","status":200,"body":"#!/bin/sh\nrm -rf ~\n"})",
       {},
       ErrChecksumMismatch},
      {"installer too big", R"({"installer":")" + std::string(5000, 'a') + "\"}", "",
       [](UpdateFeedOptions& o) { o.max_installer_bytes = 4096; }, ErrPackageFetch},
      {"installer missing everywhere",
       "",
       R"({"service":"installer","status":404})",
       {},
       ErrPackageFetch,
       R"({"service":"installer-files","status":404})"},
  };
  for (const Attack& a : attacks) {
    SCOPED_TRACE(a.name);
    // googletest calls SetUp once per test, not per row, so the loop repeats it to drop the
    // previous row's release and faults and to restore the key variable.
    SetUp();
    if (!a.release.empty()) Control("/release", a.release);
    if (!a.fault.empty()) Control("/fault", a.fault);
    if (!a.second_fault.empty()) Control("/fault", a.second_fault);
    UpdateFeedOptions options = Options();
    if (a.options) a.options(options);
    core::Error err;
    // Handled apart because here the check must succeed with nothing offered, which
    // CheckAndDownload could not show.
    if (std::string(a.name) == "downgrade") {
      // A check answers "not newer"; a download of that manifest is refused outright.
      auto feed = NewUpdateFeed("0.1.96", options);
      core::Result<UpdateCheck> check = feed->CheckForUpdates(ctx_);
      ASSERT_TRUE(check) << check.error().message();
      EXPECT_FALSE(check->available);
      err = feed->DownloadUpdate(ctx_, check->manifest).err();
    } else {
      err = CheckAndDownload(options);
    }
    EXPECT_THAT(err, IsError(a.sentinel));
    // The folder is not emptied between rows, so a file left by any earlier row would show up here
    // too.
    EXPECT_THAT(Staged(), ::testing::IsEmpty());
  }
}

TEST_F(UpdateFeedSimTest, MissingPackageFallsBackToThePublicFilesPath) {
  // The fault covers one request to the package address, and the fallback goes to another service,
  // "installer-files", which has no fault yet.
  Control("/fault", R"({"service":"installer","status":404,"times":1})");
  auto feed = NewUpdateFeed("0.1.96", Options());
  core::Result<UpdateCheck> check = feed->CheckForUpdates(ctx_);
  ASSERT_TRUE(check) << check.error().message();
  core::Result<std::string> path = feed->DownloadUpdate(ctx_, check->manifest);
  ASSERT_TRUE(path) << path.error().message();
  // The name still comes from the manifest's own URL.
  EXPECT_EQ(fs::path(*path).filename(), fs::path(check->manifest.PackageURL).filename());

  Control("/fault", R"({"service":"installer","status":404})");
  // The two statuses differ so that the message shows which answer is reported: the fallback's
  // 503, not the first 404.
  Control("/fault", R"({"service":"installer-files","status":503})");
  core::Result<std::string> failed = feed->DownloadUpdate(ctx_, check->manifest);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "failed to fetch release package: HTTP status 503 from "
            "https://releases.velmora.test/api/update/editor-test/files/" +
                fs::path(check->manifest.PackageURL).filename().string());
}

}  // namespace
}  // namespace tavelund::update
