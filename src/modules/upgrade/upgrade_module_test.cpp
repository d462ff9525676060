/*
 * Runs the upgrade module against a scripted feed, so that checks, downloads and installs happen
 * without network or files. A test sets the answers in a shared script, sends operations as JSON
 * text through a kernel registry, then reads the state record and what the feed was handed. The
 * script stays reachable after the module has taken ownership of its feed, so answers can change
 * between two calls. Order matters in the scenarios: a check yields the candidate, a download
 * stages it, and applying uses the staged path. Where the feed factory itself matters, the module
 * is built directly instead.
 */
#include "modules/upgrade/upgrade_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "kernel/registry.h"
#include "support/error_matchers.h"

namespace tavelund::modules::upgrade {
namespace {

using test_support::IsError;
using test_support::IsOk;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const core::Error kNetworkDown = core::Error::New("failed to fetch release manifest: refused");

// Two calls with the same version give equal manifests, which the tests rely on when they compare
// a downloaded manifest with a new Release. The signature stays unset, and the size of 100 makes
// the fake's progress read as 40 of 100.
update::Manifest Release(std::string version) {
  update::Manifest m;
  m.SchemaVersion = "1";
  m.Version = version;
  m.Channel = "buildtest";
  m.Platform = "linux/amd64";
  m.SHA256 = "sha256:" + std::string(64, 'a');
  m.PublishedAt = "2026-12-15T09:00:00Z";
  m.PackageURL = "https://releases.velmora.test/downloads/tavelund-editor-" + version + ".tar.gz";
  m.Size = 100;
  return m;
}

// What the fake feed answers and what reached it. Shared with the test after the module took
// the feed.
struct FeedScript {
  // By default the feed offers 0.1.97 to a module running 0.1.96, so a plain check gives a
  // candidate that is newer and can be downloaded.
  core::Result<update::UpdateCheck> check = update::UpdateCheck{Release("0.1.97"), true};
  // A default error means success: the fake returns a failure only when a test has put one here.
  core::Error download_error;
  core::Error apply_error;
  std::function<void()> during_download;  // runs after the first progress report
  // What reached the feed, in call order. An empty list shows that the module refused a request
  // before handing it on.
  std::vector<update::Manifest> downloaded;
  std::vector<std::string> applied;
};

class FakeFeed final : public ReleaseFeed {
 public:
  explicit FakeFeed(std::shared_ptr<FeedScript> script) : script_(std::move(script)) {}
  core::Result<update::UpdateCheck> CheckForUpdates(const core::Context&) override {
    return script_->check;
  }
  core::Result<std::string> DownloadUpdate(const core::Context&, const update::Manifest& manifest,
                                           update::ProgressCallback progress) override {
    // Recorded before the scripted failure is looked at, so a download that fails still counts as
    // one that reached the feed.
    script_->downloaded.push_back(manifest);
    progress(40, manifest.Size);
    if (script_->during_download) script_->during_download();
    if (script_->download_error) return script_->download_error;
    progress(manifest.Size, manifest.Size);
    // The path follows from the version alone: 0.1.97 gives
    // /staging/tavelund-editor-0.1.97.tar.gz, the text the apply tests expect. No file is written.
    return "/staging/tavelund-editor-" + manifest.Version + ".tar.gz";
  }
  core::Error ApplyUpdate(std::string_view path) override {
    script_->applied.emplace_back(path);
    return script_->apply_error;
  }

 private:
  std::shared_ptr<FeedScript> script_;
};

class UpgradeModuleTest : public ::testing::Test {
 protected:
  UpgradeModuleTest() { Reset(); }

  // A fresh module with a fresh script, registered on its own kernel.
  void Reset() {
    *script_ = FeedScript{};
    // The factory holds its own reference to the script, and each feed it makes shares that
    // script. Because Reset assigns new contents to the existing object instead of replacing the
    // pointer, script_ and the new module's feed keep looking at the same record.
    module_ = std::make_shared<Module>("0.1.96", [script = script_](const std::string&) {
      return std::make_unique<FakeFeed>(script);
    });
    kernel_ = std::make_unique<kernel::ModuleRegistry>();
    EXPECT_THAT(kernel_->Register(module_), IsOk());
  }

  // Gives value and error together, so a test can also check what text accompanies a failure.
  core::Partial<std::string> Call(std::string_view op, std::string_view payload = "") {
    return kernel_->Invoke(core::Context::Background(), "upgrade", op, payload);
  }

  // Reads the state as the interface would, through the getState operation and its JSON. Asking
  // does not start an operation, so repeated calls leave status, error and progress as they were.
  State StateNow() {
    auto answer = Call("getState");
    EXPECT_THAT(answer.error, IsOk());
    // Fields that are empty are left out of the JSON, so the defaults here stand in for them; a
    // missing lastError reads as "".
    State state;
    EXPECT_THAT(json::Read(answer.value, state), IsOk()) << answer.value;
    return state;
  }

  std::shared_ptr<FeedScript> script_ = std::make_shared<FeedScript>();
  std::shared_ptr<Module> module_;
  std::unique_ptr<kernel::ModuleRegistry> kernel_;
};

TEST_F(UpgradeModuleTest, StartsIdleWithTheRunningVersionAndNothingHeld) {
  // Comparing the whole text fixes the key order and shows that candidate, staged path, error and
  // progress are omitted while there is nothing to report.
  EXPECT_EQ(Call("getState").value, R"({"currentVersion":"0.1.96","hasUpdate":false,"status":"idle"})");
  // An empty factory has to be accepted at construction, since calling an empty std::function
  // throws. The blank version becomes kFallbackVersion.
  Module unversioned("", nullptr);
  EXPECT_EQ(unversioned.GetState().CurrentVersion, "0.1.96");
}

TEST_F(UpgradeModuleTest, ApplyingInstallsTheStagedFileOrDownloadsTheCandidateFirst) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> before;  // operations and payloads
    std::string apply_payload;
    int downloads;            // downloads the whole run made
    std::string final_status;  // after a successful hand-off the status stays as it was
  };
  // The final status tells the two routes apart. With a staged file, apply sets "applying" and
  // leaves it. After a check only, apply sets "applying", then its own download moves the status
  // to "downloaded", and the successful hand-off does not change it again. The checkUpdate and
  // stageUpdate names must act like checkForUpdates and downloadUpdate, and a path of the wrong
  // type counts as no path.
  const Case cases[] = {
      {"after a download", {{"checkForUpdates", ""}, {"downloadUpdate", ""}}, "", 1, "applying"},
      {"after a check only", {{"checkForUpdates", ""}}, "{}", 1, "downloaded"},
      {"with a payload that is not JSON", {{"checkUpdate", ""}, {"stageUpdate", ""}},
       "install it now", 1, "applying"},
      {"with the staged path named", {{"checkForUpdates", ""}, {"downloadUpdate", ""}},
       R"({"installerPath":"/staging/tavelund-editor-0.1.97.tar.gz"})", 1, "applying"},
      {"with a path of the wrong type", {{"checkForUpdates", ""}, {"downloadUpdate", ""}},
       R"({"installerPath":7})", 1, "applying"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a new module and script, the staged path and the download count of one case would
    // carry into the next.
    Reset();
    for (const auto& [op, payload] : c.before) ASSERT_THAT(Call(op, payload).error, IsOk()) << op;
    auto applied = Call("applyUpdate", c.apply_payload);
    EXPECT_THAT(applied.error, IsOk());
    EXPECT_EQ(applied.value, R"({"applied":true})");
    EXPECT_THAT(script_->applied, ElementsAre("/staging/tavelund-editor-0.1.97.tar.gz"));
    EXPECT_EQ(script_->downloaded.size(), static_cast<std::size_t>(c.downloads));
    const State state = StateNow();
    EXPECT_EQ(state.Status, c.final_status);
    EXPECT_EQ(state.StagedInstallerPath, "/staging/tavelund-editor-0.1.97.tar.gz");
    EXPECT_EQ(state.LastError, "");
  }
}

TEST_F(UpgradeModuleTest, ApplyingWithNothingToInstallFailsAndSaysSo) {
  // With neither a staged file nor a candidate there is no download to try, so the message is the
  // bare sentinel text with no reason appended.
  auto answer = Call("applyUpdate", "");
  EXPECT_THAT(answer.error, IsError(ErrNothingToApply));
  EXPECT_EQ(answer.error.message(), "no staged installer available to apply");
  EXPECT_EQ(answer.value, "");
  const State state = StateNow();
  EXPECT_EQ(state.Status, "error");
  EXPECT_EQ(state.LastError, "no staged installer available to apply");
  EXPECT_THAT(script_->applied, IsEmpty());
}

TEST_F(UpgradeModuleTest, AFailedAutoDownloadIsNamedInTheApplyFailure) {
  script_->download_error = core::Error::New("payload sha256 checksum mismatch: expected a, got b");
  ASSERT_THAT(Call("checkForUpdates").error, IsOk());
  auto answer = Call("applyUpdate");
  // The wrapped error must still match the sentinel, so callers can test for ErrNothingToApply
  // whatever made the download fail. lastError holds the full wrapped text, not just the
  // download's reason.
  EXPECT_THAT(answer.error, IsError(ErrNothingToApply));
  EXPECT_EQ(answer.error.message(),
            "no staged installer available to apply (auto-download failed: payload sha256 "
            "checksum mismatch: expected a, got b)");
  EXPECT_EQ(StateNow().Status, "error");
  EXPECT_EQ(StateNow().LastError, answer.error.message());
  EXPECT_THAT(script_->applied, IsEmpty());
}

// Any local process can reach serve mode: a path from the payload is never handed to the
// installer unless it is the download this module staged.
TEST_F(UpgradeModuleTest, AnInstallerPathOtherThanTheStagedDownloadIsNeverRun) {
  // Nothing is staged during this loop, yet the answer is ErrNotStagedInstaller and not
  // ErrNothingToApply: a named path is judged as such even when there is no download to compare it
  // with.
  for (std::string_view payload : {R"({"installerPath":"/tmp/evil.sh"})",
                                   R"({"installerPath":"/staging/tavelund-editor-0.1.97.tar.gz/../x"})"}) {
    SCOPED_TRACE(payload);
    auto answer = Call("applyUpdate", payload);
    EXPECT_THAT(answer.error, IsError(ErrNotStagedInstaller));
    EXPECT_EQ(StateNow().Status, "error");
  }
  ASSERT_THAT(Call("checkForUpdates").error, IsOk());
  ASSERT_THAT(Call("downloadUpdate").error, IsOk());
  // With a download staged, a different path must be an error; quietly installing the staged file
  // instead would hide the mismatch.
  EXPECT_THAT(Call("applyUpdate", R"({"installerPath":"/tmp/evil.sh"})").error,
              IsError(ErrNotStagedInstaller));
  EXPECT_THAT(script_->applied, IsEmpty());
}

TEST_F(UpgradeModuleTest, TheInstallersFailureIsTheApplyFailure) {
  script_->apply_error = core::Error::New("failed to execute installer: no such file");
  ASSERT_THAT(Call("checkForUpdates").error, IsOk());
  ASSERT_THAT(Call("downloadUpdate").error, IsOk());
  auto answer = Call("applyUpdate");
  // The installer's error passes through unwrapped, unlike a failed auto-download, which is put
  // inside ErrNothingToApply.
  EXPECT_EQ(answer.error.message(), "failed to execute installer: no such file");
  EXPECT_EQ(StateNow().Status, "error");
  EXPECT_EQ(StateNow().LastError, "failed to execute installer: no such file");
}

TEST_F(UpgradeModuleTest, DownloadUsesOnlyTheCandidateTheFeedVerified) {
  ASSERT_THAT(Call("checkForUpdates").error, IsOk());
  // The interface's copy of the candidate with its unsigned fields changed: the feed's own copy
  // is downloaded, never the address from the payload.
  update::Manifest altered = Release("0.1.97");
  // Address and size are outside the signed bytes, so this manifest still counts as the candidate
  // and the request succeeds.
  altered.PackageURL = "http://127.0.0.1:9/probe";
  altered.Size = 1;
  ASSERT_THAT(Call("downloadUpdate", R"({"manifest":)" + json::Write(altered) + "}").error, IsOk());
  // Without a package URL the given manifest does not count.
  update::Manifest bare = Release("0.3.0");
  // With its URL, version 0.3.0 would be refused as a different release. Without one it is
  // ignored, and the candidate 0.1.97 is downloaded a second time, hence two records below.
  bare.PackageURL.clear();
  auto answer = Call("downloadUpdate", R"({"manifest":)" + json::Write(bare) + "}");
  EXPECT_EQ(answer.value, R"({"installerPath":"/staging/tavelund-editor-0.1.97.tar.gz"})");
  ASSERT_EQ(script_->downloaded.size(), 2u);
  // Equality covers the package URL and size as well, which proves that the altered values did not
  // reach the feed.
  EXPECT_EQ(script_->downloaded[0], Release("0.1.97"));
  EXPECT_EQ(script_->downloaded[1], Release("0.1.97"));
}

// A manifest that is not the verified candidate (another version, another signature, an older
// release that would roll the editor back, or any manifest before a check) is refused before
// anything is downloaded.
TEST_F(UpgradeModuleTest, DownloadRefusesAManifestThatIsNotTheCandidate) {
  update::Manifest resigned = Release("0.1.97");
  resigned.Signature = "another";
  // The answer is ErrNotTheCandidate even for 0.1.96 and 0.1.9, which are not newer than the
  // running version, so the comparison with the candidate comes before the version check. The
  // re-signed 0.1.97 differs in its signature alone.
  const update::Manifest cases[] = {Release("0.2.0"), Release("0.1.96"), Release("0.1.9"),
                                    resigned};
  for (bool checked : {false, true}) {
    Reset();
    if (checked) {
      ASSERT_THAT(Call("checkForUpdates").error, IsOk());
    }
    for (const update::Manifest& m : cases) {
      SCOPED_TRACE(m.Version + " " + m.Signature + (checked ? " after a check" : ""));
      auto answer = Call("downloadUpdate", R"({"manifest":)" + json::Write(m) + "}");
      EXPECT_THAT(answer.error, IsError(ErrNotTheCandidate));
      EXPECT_EQ(StateNow().Status, "error");
      EXPECT_EQ(StateNow().LastError, ErrNotTheCandidate.message());
    }
    // Checked inside the loop because Reset empties the record at the start of each round.
    EXPECT_THAT(script_->downloaded, IsEmpty());
  }
}

// A candidate not newer than the running version (a feed that got it wrong) is not installed.
TEST_F(UpgradeModuleTest, DownloadRefusesACandidateThatIsNotNewerThanTheRunningVersion) {
  const struct {
    // The running version itself, 0.1.96, counts as a downgrade. 0.1.97-beta is refused as an
    // invalid version, not taken as newer than 0.1.96.
    std::string version;
    core::Error sentinel;
  } cases[] = {{"0.1.96", update::ErrDowngrade}, {"0.1.97-beta", update::ErrInvalidSemVer}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    Reset();
    // The feed claims an update is available, so the check succeeds and holds the candidate; the
    // version is compared only when the download is asked for.
    script_->check = update::UpdateCheck{Release(c.version), true};
    ASSERT_THAT(Call("checkForUpdates").error, IsOk());
    EXPECT_THAT(Call("downloadUpdate").error, IsError(c.sentinel));
    EXPECT_EQ(StateNow().Status, "error");
  }
  EXPECT_THAT(script_->downloaded, IsEmpty());
}

TEST_F(UpgradeModuleTest, DownloadWithoutAnyManifestFails) {
  // None of these payloads yields a manifest, the last because a string is not a manifest object,
  // and no check has supplied a candidate to fall back on.
  for (std::string_view payload : {"", "{}", "not json", R"({"manifest":"0.1.97"})"}) {
    SCOPED_TRACE(payload);
    auto answer = Call("downloadUpdate", payload);
    EXPECT_EQ(answer.error.message(), "no update manifest available to download");
    EXPECT_EQ(StateNow().Status, "error");
  }
  EXPECT_THAT(script_->downloaded, IsEmpty());
}

TEST_F(UpgradeModuleTest, ACheckThatFindsNothingNewerDropsTheCandidate) {
  ASSERT_THAT(Call("checkForUpdates").error, IsOk());
  EXPECT_TRUE(StateNow().HasUpdate);
  EXPECT_EQ(StateNow().Status, "available");
  script_->check = update::UpdateCheck{Release("0.1.96"), false};
  auto answer = Call("checkForUpdates");
  ASSERT_THAT(answer.error, IsOk());
  // The reply still carries the manifest the feed found, although the module no longer holds it as
  // a candidate.
  EXPECT_EQ(answer.value, R"({"available":false,"manifest":)" + json::Write(Release("0.1.96")) + "}");
  const State state = StateNow();
  EXPECT_EQ(state.Status, "idle");
  EXPECT_FALSE(state.HasUpdate);
  EXPECT_FALSE(state.Candidate.has_value());
}

TEST_F(UpgradeModuleTest, AFailedCheckKeepsTheCandidateAndTheNextOperationClearsTheError) {
  ASSERT_THAT(Call("checkForUpdates").error, IsOk());
  script_->check = kNetworkDown;
  EXPECT_THAT(Call("checkUpdate").error, IsError(kNetworkDown));
  State state = StateNow();
  EXPECT_EQ(state.Status, "error");
  EXPECT_EQ(state.LastError, kNetworkDown.message());
  ASSERT_TRUE(state.HasUpdate);
  EXPECT_EQ(state.Candidate->Version, "0.1.97");
  // Works without another check because the failed one left the candidate in place; starting the
  // download also clears lastError.
  ASSERT_THAT(Call("downloadUpdate").error, IsOk());
  state = StateNow();
  EXPECT_EQ(state.Status, "downloaded");
  EXPECT_EQ(state.LastError, "");
}

TEST_F(UpgradeModuleTest, ADownloadShowsItsProgressWhileItRuns) {
  State during;
  // Runs on the calling thread in the middle of the download and reads the state, which the
  // module's mutex guards. The module must therefore not hold that lock while the feed works, or
  // this call would lock it twice on one thread.
  script_->during_download = [&] { during = module_->GetState(); };
  ASSERT_THAT(Call("checkForUpdates").error, IsOk());
  ASSERT_THAT(Call("downloadUpdate").error, IsOk());
  EXPECT_EQ(during.Status, "downloading");
  EXPECT_EQ(during.DownloadedBytes, 40);
  EXPECT_EQ(during.TotalBytes, 100);
  // Finished, the progress stays readable until the next operation starts.
  EXPECT_EQ(StateNow().DownloadedBytes, 100);
  ASSERT_THAT(Call("checkForUpdates").error, IsOk());
  // Starting any operation through Start clears the progress, so the check brings 100 back to 0.
  EXPECT_EQ(StateNow().DownloadedBytes, 0);
}

TEST(UpgradeModuleWithoutFeedTest, EveryOperationButGetStateNeedsTheFeedUntilInitMakesIt) {
  int made = 0;
  auto script = std::make_shared<FeedScript>();
  Module module("0.1.96", [&](const std::string& version) -> std::unique_ptr<ReleaseFeed> {
    EXPECT_EQ(version, "0.1.96");
    if (made++ == 0) return nullptr;  // the first attempt, at construction, fails
    return std::make_unique<FakeFeed>(script);
  });
  const core::Context ctx = core::Context::Background();
  EXPECT_THAT(module.CheckForUpdates(ctx).error(), IsError(ErrFeedNotInitialized));
  // No candidate is held, so this manifest would otherwise give ErrNotTheCandidate; the missing
  // feed is reported first. The same holds for the apply below, which would otherwise give
  // ErrNothingToApply.
  EXPECT_THAT(module.DownloadUpdate(ctx, Release("0.1.97")).error(), IsError(ErrFeedNotInitialized));
  EXPECT_THAT(module.ApplyUpdate(ctx, ""), IsError(ErrFeedNotInitialized));
  EXPECT_EQ(module.GetState().Status, "error");
  EXPECT_EQ(module.GetState().LastError, "update feed not initialized");
  ASSERT_THAT(module.Init(ctx), IsOk());
  EXPECT_EQ(module.GetState().Status, "idle");
  EXPECT_TRUE(module.CheckForUpdates(ctx).has_value());
  // One call at construction and one from Init: the three failed operations in between did not try
  // to make a feed themselves.
  EXPECT_EQ(made, 2);
}

TEST(UpgradeModuleManifestTest, DeclaresTheSixOperationsAndSevenStates) {
  Module module("0.1.96", nullptr);
  const kernel::ModuleManifest manifest = module.Manifest();
  EXPECT_EQ(manifest.ID, "upgrade");
  EXPECT_EQ(manifest.DisplayName, "업그레이드");
  EXPECT_EQ(manifest.Category, "시스템");
  // ElementsAre fixes the order as well as the names, so adding or moving an operation has to be
  // matched here.
  EXPECT_THAT(manifest.Operations, ElementsAre("getState", "checkForUpdates", "checkUpdate",
                                               "downloadUpdate", "stageUpdate", "applyUpdate"));
  EXPECT_THAT(manifest.States, ElementsAre("idle", "checking", "available", "downloading",
                                           "downloaded", "applying", "error"));
  EXPECT_EQ(manifest.Order, 3);
  // The module has no feed here, so an unknown name must be answered from the operations table and
  // not with ErrFeedNotInitialized.
  auto unknown = module.Invoke(core::Context::Background(), "rollback", "");
  EXPECT_EQ(unknown.error.message(), "unknown upgrade operation: rollback");
  EXPECT_THAT(kernel::ValidateManifest(manifest), IsOk());
}

}  // namespace
}  // namespace tavelund::modules::upgrade
