/*
 * Runs real UpdateFeed objects against small HTTP servers on loopback and checks what they fetch,
 * refuse, stage and hand to the runner. The fixture signs manifests with a fixed key, publishes
 * them on its server and builds feeds whose key store holds that key, whose staging folder lies
 * under the test home and whose runner records its calls. Tests mostly publish, create a feed,
 * download and then apply, in that order, because a feed applies only paths it staged itself. The
 * server answers from its own threads, so the replies it shares with the test are guarded by a
 * mutex. The tests of defaults and package URLs need no server.
 */
#include "update/update_feed.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/http_client.h"
#include "core/settings.h"
#include "support/error_matchers.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"
#include "update/package_url.h"
#include "update/testing/release_fixture.h"

namespace tavelund::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::IsError;
using test_support::IsOk;
using test_support::ReadAll;
using test_support::TestHome;
using ::testing::HasSubstr;

// A release server on 127.0.0.1 answering the manifest and one package path with whatever the
// test sets.
class LocalReleaseServer {
 public:
  // Registers the handlers, then binds, then starts the listening thread. Binding first fixes the
  // port before Url can be called, and waiting for is_running keeps the destructor from stopping a
  // server that has not started yet.
  LocalReleaseServer() {
    server_.Get("/manifest.json", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      // Kept so that a test can check which content type the feed asked for.
      accept_ = req.get_header_value("Accept");
      res.status = manifest_status_;
      res.set_content(manifest_body_, "application/json");
    });
    // Every path under /files/ gets the same answer, so the file name in a package URL affects the
    // feed's naming but not the bytes it receives.
    server_.Get(R"(/files/(.*))", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu_);
      res.status = package_status_;
      if (!location_.empty()) res.set_header("Location", location_);
      res.set_content(package_body_, "application/octet-stream");
    });
    // A few bytes, then nothing until the server stops.
    server_.Get("/stall/pkg.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      // A chunked reply announces no length, so the client cannot tell that 7 bytes are not the
      // whole body and has to wait for more.
      res.set_chunked_content_provider("application/octet-stream",
                                       [this](std::size_t, httplib::DataSink& sink) {
                                         sink.write("partial", 7);
                                         std::unique_lock lock(mu_);
                                         // Waiting releases mu_, so other handlers and the
                                         // destructor can still take it. The 60 seconds are a
                                         // ceiling; normally the destructor ends the wait by
                                         // setting stopping_.
                                         stopping_cv_.wait_for(lock, 60s, [&] { return stopping_; });
                                         sink.done();
                                         return true;
                                       });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~LocalReleaseServer() {
    {
      // stopping_ changes under the lock the handler waits with. Otherwise the change could fall
      // between its test of the flag and its sleep, and the notification would be lost.
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    // Wakes a stalled handler before the server is stopped, because the join below waits for
    // running handlers and could otherwise take up to a minute.
    stopping_cv_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  void SetManifest(int status, std::string body) {
    std::lock_guard lock(mu_);
    manifest_status_ = status;
    manifest_body_ = std::move(body);
  }
  // `location` is empty by default, so a plain call also clears a redirect set earlier.
  void SetPackage(int status, std::string body, std::string location = {}) {
    std::lock_guard lock(mu_);
    package_status_ = status;
    package_body_ = std::move(body);
    location_ = std::move(location);
  }
  std::string accept() {
    // Returns a copy made under the lock, since a handler thread may be writing the header value.
    std::lock_guard lock(mu_);
    return accept_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  // Guards the statuses, bodies, accept_, location_ and stopping_, which the test thread and the
  // server's threads share.
  std::mutex mu_;
  int manifest_status_ = 200, package_status_ = 200;
  std::string manifest_body_, package_body_, accept_, location_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
};

// Gives each test its own server, key and record of runner calls. The feeds are locals of the
// tests and the runner captures `this`, so the fixture outlives every feed that may call it.
class UpdateFeedTest : public ::testing::Test {
 protected:
  UpdateFeedOptions Options() {
    // Options left out keep their defaults, the HTTP client among them. The quote in the staging
    // folder's name shows whether paths travel as plain values rather than as shell text.
    return {.ManifestURL = server_.Url("/manifest.json"),
            .Platform = "linux/amd64",
            .KeyStore = testing::StoreTrusting(key_),
            .StagingDir = (TestHome() / "stag'ing").string(),
            .installer_runner = [this](const StagedInstaller& installer) {
              // Copies the installer, because the reference is only promised for the length of the
              // call.
              ran_.push_back(installer);
              return core::Error();
            }};
  }
  // The running version is 0.1.96, one step below the 0.1.97 that SignedManifest gives, so a
  // published manifest counts as newer unless a test changes it.
  std::unique_ptr<UpdateFeed> Feed(UpdateFeedOptions options) {
    return NewUpdateFeed("0.1.96", std::move(options));
  }
  // Sets manifest and package together so that digest and size match the bytes served. It also
  // resets the package status and redirect, so a test that wants a faulty answer must call
  // SetPackage after this. Changing the returned copy does not change what the server sends.
  Manifest Publish(const std::string& installer) {
    Manifest m = testing::SignedManifest(key_, installer, server_.Url("/files/pkg-0.1.97.tar.gz"));
    server_.SetManifest(200, ManifestToJson(m));
    server_.SetPackage(200, installer);
    return m;
  }
  std::vector<std::string> StagedNames() const {
    std::vector<std::string> names;
    // Throws when the folder does not exist, so callers that may run before it is created test for
    // it first.
    for (const auto& e : fs::directory_iterator(TestHome() / "stag'ing")) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  LocalReleaseServer server_;
  // The fixed seed gives the same key in every test. TestSigningKey(7) made elsewhere therefore
  // signs for this store, while seed 8 gives a key it does not hold.
  testing::TestSigningKey key_{7};
  std::vector<StagedInstaller> ran_;
  const core::Context ctx_ = core::Context::Background();
};

// `manifest_url` and `endpoint` go straight into two environment variables; an empty string sets
// the variable to nothing rather than removing it.
struct EnvCase {
  const char* manifest_url;
  const char* endpoint;
  std::string expected;
};

TEST(UpdateFeedDefaultsTest, ManifestUrlFromTheEnvironment) {
  const std::string bucket =
      "/" + std::string(settings::kReleaseBucketFolder) + "/editor-test/manifest.json";
  const EnvCase cases[] = {
      {" https://mirror.example/m.json \n", "ignored.example", "https://mirror.example/m.json"},
      {"", "releases.example.org/", "https://releases.example.org" + bucket},
      {"  ", " http://10.0.0.1:8080/// ", "http://10.0.0.1:8080" + bucket},
      {"", "",
       std::string(settings::kReleaseServerOrigin) +
           "/api/releases/buildtest/manifest?app=editor-test"},
  };
  for (const EnvCase& c : cases) {
    setenv("VELMORA_EDITOR_UPDATE_MANIFEST_URL", c.manifest_url, 1);
    setenv("VELMORA_EDITOR_UPDATE_ENDPOINT", c.endpoint, 1);
    // The environment is read when the feed is made, so each row needs a new feed.
    EXPECT_EQ(NewUpdateFeed("0.1.96")->ManifestURL(), c.expected) << c.manifest_url << c.endpoint;
  }
  // The environment belongs to the process, so values left behind would change the defaults that
  // later tests see.
  unsetenv("VELMORA_EDITOR_UPDATE_MANIFEST_URL");
  unsetenv("VELMORA_EDITOR_UPDATE_ENDPOINT");
}

TEST(UpdateFeedDefaultsTest, ChannelPlatformMinimumAndStaging) {
  // The surrounding blanks and the tab must be trimmed, or the channel would not equal the "beta"
  // in a manifest.
  setenv("VELMORA_EDITOR_UPDATE_CHANNEL", "  beta \t", 1);
  EXPECT_EQ(NewUpdateFeed("0.1.96")->Channel(), "beta");
  unsetenv("VELMORA_EDITOR_UPDATE_CHANNEL");
  auto feed = NewUpdateFeed("0.1.96");
  EXPECT_EQ(feed->Channel(), "buildtest");
  EXPECT_EQ(feed->MinSecureVersion(), "0.1.0");
  EXPECT_EQ(feed->CurrentVersion(), "0.1.96");
#if defined(__x86_64__)
  // Only x86-64 builds check the value, since the default follows the machine the build is for.
  EXPECT_EQ(feed->Platform(), "linux/amd64");
#endif
  // A folder of the user's own, never a shared temporary folder others could prepare.
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(NewUpdateFeed("0.1.96")->StagingDir(),
            (TestHome() / ".cache/tavelund-editor/updates").string());
  setenv("XDG_CACHE_HOME", "relative/cache", 1);  // ignored, as the base-directory rules say
  EXPECT_EQ(NewUpdateFeed("0.1.96")->StagingDir(),
            (TestHome() / ".cache/tavelund-editor/updates").string());
  // An absolute path is taken as the cache folder, and the feed adds its own two folder levels
  // below it.
  setenv("XDG_CACHE_HOME", "/var/cache/me", 1);
  EXPECT_EQ(NewUpdateFeed("0.1.96")->StagingDir(), "/var/cache/me/tavelund-editor/updates");
  unsetenv("XDG_CACHE_HOME");
  // Options replace every default, an empty channel included (which then refuses everything).
  auto custom = NewUpdateFeed("1.0.0", {.ManifestURL = "",
                                        .MinSecureVersion = "0.5.0",
                                        .Channel = "",
                                        .Platform = "linux/arm64",
                                        .StagingDir = "/x"});
  // The options are std::optional, so an empty string that was set is kept and differs from one
  // left out. An empty URL makes FetchManifest answer ErrFeedNotConfigured.
  EXPECT_EQ(custom->ManifestURL(), "");
  EXPECT_EQ(custom->Channel(), "");
  EXPECT_EQ(custom->MinSecureVersion(), "0.5.0");
  EXPECT_EQ(custom->Platform(), "linux/arm64");
  EXPECT_EQ(custom->StagingDir(), "/x");
}

TEST(PackageUrlTest, FileNameRules) {
  // The name expected whenever the URL gives no plain file name, built from the version passed in
  // below and this machine's architecture.
  const std::string fallback = "tavelund-editor-0.1.97-linux-amd64.tar.gz";
  // Query and fragment are cut before the last segment is taken, and the checks run on the decoded
  // name. "%2E%2E" becomes "..", "%5C" a backslash and "a%2F.." a name with a slash, so all three
  // fall back although the raw text looks harmless. "%zz" is no valid escape and falls back as
  // well.
  const std::pair<const char*, std::string> cases[] = {
      {"https://h/downloads/pkg-0.1.97.tar.gz?sig=1#x", "pkg-0.1.97.tar.gz"},
      {"https://h/downloads/pkg.tar.gz/", "pkg.tar.gz"},
      {"https://h/downloads/my%20pkg.tar.gz", "my pkg.tar.gz"},
      {"https://h/downloads/..", fallback},
      {"https://h/downloads/a/%2E%2E", fallback},
      {"https://h/", fallback},
      {"https://h", fallback},
      {"https://h/downloads/evil%5Cname.exe", fallback},
      {"https://h/downloads/c:evil", fallback},
      {"https://h/downloads/a%2F..", fallback},
      {"https://h/downloads/bad%zzescape", fallback},
      {"https://h/downloads/nul%00.tar.gz", fallback},
      {"https://h/downloads/new%0Aline", fallback},
      {"not a url", fallback},
  };
  for (const auto& [url, name] : cases) {
    EXPECT_EQ(InstallerFileName(url, "0.1.97"), name) << url;
  }
}

TEST(PackageUrlTest, PublicFallbackOnlyForTheDefaultServerPath) {
  const std::string manifest =
      "https://rel.example:8443/api/releases/buildtest/manifest?app=editor-test";
  // The first two rows give a fallback: the port is kept, a space becomes %20, ";" becomes %3B and
  // the query "?c" is dropped. The others return the package URL unchanged, because its last
  // segment is no usable name or because the manifest address is not https or not exactly the
  // default path; one trailing slash is enough to miss it.
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{manifest, "https://cdn.example/d/pkg 1.tar.gz"},
       "https://rel.example:8443/api/update/editor-test/files/pkg%201.tar.gz"},
      {{manifest, "https://cdn.example/d/a;b?c"},
       "https://rel.example:8443/api/update/editor-test/files/a%3Bb"},
      {{manifest, "https://cdn.example/d/.."}, "https://cdn.example/d/.."},
      {{manifest, "https://cdn.example/"}, "https://cdn.example/"},
      {{"http://rel.example/api/releases/buildtest/manifest", "https://cdn.example/d/p"},
       "https://cdn.example/d/p"},
      {{"https://rel.example/api/releases/buildtest/manifest/", "https://cdn.example/d/p"},
       "https://cdn.example/d/p"},
      {{"https://rel.example/bucket/editor-test/manifest.json", "https://cdn.example/d/p"},
       "https://cdn.example/d/p"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(PublicPackageURL(in.first, in.second), out) << in.first << " " << in.second;
  }
}

TEST_F(UpdateFeedTest, FetchManifestAsksForJsonAndReportsFailures) {
  Manifest published = Publish("bytes");
  core::Result<Manifest> fetched = Feed(Options())->FetchManifest(ctx_);
  ASSERT_TRUE(fetched) << fetched.error().message();
  // Compares the whole manifest, so a member lost or altered on the way through JSON would show.
  EXPECT_EQ(*fetched, published);
  EXPECT_EQ(server_.accept(), "application/json");

  UpdateFeedOptions unconfigured = Options();
  unconfigured.ManifestURL = "";
  // Compared with ==, as this error comes back bare and not wrapped in ErrManifestFetch.
  EXPECT_EQ(Feed(unconfigured)->FetchManifest(ctx_).error(), ErrFeedNotConfigured);

  server_.SetManifest(503, "{}");
  EXPECT_EQ(Feed(Options())->FetchManifest(ctx_).error().message(),
            "failed to fetch release manifest: HTTP status 503");
  // Status 200 with a body that is not JSON, so the failure comes from parsing and not from the
  // status.
  server_.SetManifest(200, "<html>");
  EXPECT_THAT(
      Feed(Options())->FetchManifest(ctx_).error().message(),
      ::testing::StartsWith("failed to fetch release manifest: failed to parse manifest: "));
  // More than 1 MiB is cut off, and the rest then does not parse.
  published.ReleaseNotes = std::string(kMaxManifestBytes, 'n');
  // The notes alone are 1,048,576 bytes, exactly the limit, so the JSON around them pushes the
  // body past it. That they were changed after signing does not matter here: FetchManifest parses,
  // and CheckForUpdates verifies.
  server_.SetManifest(200, ManifestToJson(published));
  EXPECT_THAT(Feed(Options())->FetchManifest(ctx_).error().message(),
              HasSubstr("failed to parse manifest"));

  UpdateFeedOptions nowhere = Options();
  // Port 1 on loopback normally has no listener, so the connection is refused and the failure is
  // one of transport.
  nowhere.ManifestURL = "http://127.0.0.1:1/manifest.json";
  EXPECT_THAT(Feed(nowhere)->FetchManifest(ctx_).error(), IsError(ErrManifestFetch));
}

TEST_F(UpdateFeedTest, CheckForUpdatesVerifiesThenCompares) {
  Manifest published = Publish("bytes");
  core::Result<UpdateCheck> check = Feed(Options())->CheckForUpdates(ctx_);
  ASSERT_TRUE(check) << check.error().message();
  EXPECT_TRUE(check->available);
  EXPECT_EQ(check->manifest, published);

  // The running version itself: the manifest comes back, not offered.
  check = NewUpdateFeed("0.1.97", Options())->CheckForUpdates(ctx_);
  // Running 0.1.97 against a manifest for 0.1.97 is equal, not newer. That is a successful check
  // with nothing to offer, not an error.
  ASSERT_TRUE(check);
  EXPECT_FALSE(check->available);
  EXPECT_EQ(check->manifest.Version, "0.1.97");
  // No running version: anything verified is offered.
  EXPECT_TRUE(NewUpdateFeed("", Options())->CheckForUpdates(ctx_)->available);

  UpdateFeedOptions other_key = Options();
  // StoreTrusting files this key under the same id the manifest names, so the key is found and it
  // is the signature that fails.
  other_key.KeyStore = testing::StoreTrusting(testing::TestSigningKey(8));
  EXPECT_THAT(Feed(other_key)->CheckForUpdates(ctx_).error(), IsError(ErrInvalidSignature));
  UpdateFeedOptions no_channel = Options();
  // An empty channel matches no manifest, so it turns updates off instead of accepting every
  // channel.
  no_channel.Channel = "";
  EXPECT_THAT(Feed(no_channel)->CheckForUpdates(ctx_).error(), IsError(ErrChannelMismatch));
}

TEST_F(UpdateFeedTest, DownloadStagesTheVerifiedInstallerWithProgress) {
  // A body of 300,000 bytes can arrive in several pieces, which gives the loop over the progress
  // reports below something to compare.
  const std::string installer(300000, 'i');
  Manifest m = Publish(installer);
  auto feed = Feed(Options());
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  core::Result<std::string> path = feed->DownloadUpdate(
      ctx_, m, [&](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); });
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(*path, (TestHome() / "stag'ing/pkg-0.1.97.tar.gz").string());
  EXPECT_EQ(ReadAll(*path), installer);
  EXPECT_THAT(StagedNames(), ::testing::ElementsAre("pkg-0.1.97.tar.gz"));
  struct stat info {};
  ASSERT_EQ(::stat((TestHome() / "stag'ing").c_str(), &info), 0);
  // The mask keeps the nine permission bits. 0700 leaves group and others without access to the
  // installer before it is run.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_FALSE(progress.empty());
  // The last report must reach the full size, or a progress display would stop short of the end.
  EXPECT_EQ(progress.back().first, 300000);
  EXPECT_EQ(progress.back().second, 300000);
  // Starts at 1 to compare each report with the one before. The counts must strictly grow, so a
  // repeated value fails too.
  for (std::size_t i = 1; i < progress.size(); ++i)
    EXPECT_GT(progress[i].first, progress[i - 1].first);

  // The staged file, and only it, goes to the runner: path with its quote, as it is.
  ASSERT_THAT(feed->ApplyUpdate(*path), IsOk());
  ASSERT_EQ(ran_.size(), 1u);
  EXPECT_EQ(ran_[0].path, *path);
  // The runner gets the manifest along with the path, since it needs the version to compare with
  // what the unpacked program reports.
  EXPECT_EQ(ran_[0].manifest, m);
}

TEST_F(UpdateFeedTest, RefusedDownloadsLeaveNothingBehind) {
  const std::string installer(5000, 'i');
  // `change` alters the manifest after signing, and an empty one leaves it alone. An empty
  // `message` means the text is not compared, as for the 404 row, whose message holds this run's
  // port.
  struct Case {
    const char* name;
    std::function<void(Manifest&)> change;
    int status;
    std::string body;
    const core::Error& sentinel;
    std::string message;
  };
  // "swapped bytes" keeps the length at 5000, so the digest alone gives it away; the next row is
  // one byte longer. Both must give the same text, which says nothing about the body received.
  // Clearing packageUrl leaves the signature valid, because that member is not signed, and so
  // reaches the check for a missing URL. Changing Version breaks the signature, and the download
  // stops there.
  const Case cases[] = {
      {"swapped bytes",
       {},
       200,
       std::string(5000, 'X'),
       ErrChecksumMismatch,
       "payload sha256 checksum mismatch: 받은 파일이 서명된 내용과 다릅니다"},
      {"size differs",
       {},
       200,
       installer + "!",
       ErrChecksumMismatch,
       "payload sha256 checksum mismatch: 받은 파일이 서명된 내용과 다릅니다"},
      {"empty body",
       {},
       200,
       "",
       ErrPackageFetch,
       "failed to fetch release package: installer body was empty"},
      {"not found, no fallback for this server", {}, 404, "", ErrPackageFetch, ""},
      {"no package URL", [](Manifest& m) { m.PackageURL = ""; }, 200, installer, ErrPackageFetch,
       "failed to fetch release package: manifest packageUrl is required"},
      {"manifest not verified", [](Manifest& m) { m.Version = "0.1.99"; }, 200, installer,
       ErrInvalidSignature, "invalid Ed25519 signature"},
  };
  for (const Case& c : cases) {
    Manifest m = Publish(installer);
    if (c.change) c.change(m);
    // Has to follow Publish, which would otherwise put the correct bytes and status 200 back.
    server_.SetPackage(c.status, c.body);
    core::Result<std::string> path = Feed(Options())->DownloadUpdate(ctx_, m);
    ASSERT_FALSE(path) << c.name;
    EXPECT_THAT(path.error(), IsError(c.sentinel)) << c.name;
    if (!c.message.empty()) {
      EXPECT_EQ(path.error().message(), c.message) << c.name;
    }
    // Some rows fail before anything is staged, so the folder may not exist yet.
    if (fs::exists(TestHome() / "stag'ing")) {
      EXPECT_THAT(StagedNames(), ::testing::IsEmpty()) << c.name;
    }
  }
  Manifest m = Publish(installer);
  server_.SetPackage(404, "");
  // The message names the package URL itself: this manifest address is plain http on another path,
  // so PublicPackageURL gives no second address to try.
  EXPECT_EQ(Feed(Options())->DownloadUpdate(ctx_, m).error().message(),
            "failed to fetch release package: HTTP status 404 from " + m.PackageURL);
}

TEST_F(UpdateFeedTest, SizeLimitIsExactAndUnknownSizeIsNotChecked) {
  UpdateFeedOptions small = Options();
  small.max_installer_bytes = 1000;
  // Exactly 1000 bytes against a limit of 1000 must pass; the next case has 1001 and must not.
  Manifest at_limit = Publish(std::string(1000, 'a'));
  EXPECT_TRUE(Feed(small)->DownloadUpdate(ctx_, at_limit));

  Manifest over = Publish(std::string(1001, 'b'));
  over.Size = 0;  // even when the manifest does not say
  testing::TestSigningKey(7).Sign(over);
  core::Result<std::string> refused = Feed(small)->DownloadUpdate(ctx_, over);
  ASSERT_FALSE(refused);
  // With no size in the manifest to compare, the limit has to act on the bytes that arrive.
  EXPECT_EQ(refused.error().message(),
            "failed to fetch release package: installer exceeds 1000 bytes");
  EXPECT_THAT(StagedNames(), ::testing::ElementsAre("pkg-0.1.97.tar.gz"));  // the earlier one
  // Both downloads have the same final name. The refused one must not touch the finished file,
  // which is why bytes go to the ".part" file first.
  EXPECT_EQ(ReadAll(TestHome() / "stag'ing/pkg-0.1.97.tar.gz"), std::string(1000, 'a'));

  Manifest unknown_size = Publish(std::string(20, 'c'));
  unknown_size.Size = 0;
  EXPECT_TRUE(Feed(Options())->DownloadUpdate(ctx_, unknown_size));
}

TEST_F(UpdateFeedTest, PlantedLinksInTheStagingFolderAreNotFollowed) {
  const std::string installer = "good bytes";
  Manifest m = Publish(installer);
  const fs::path victim = TestHome() / "victim";
  test_support::WriteText(victim, "keep me");
  fs::create_directories(TestHome() / "stag'ing");
  // Sits at the exact name the download will write to. Opening it without care would send the
  // installer's bytes into `victim`.
  fs::create_symlink(victim, TestHome() / "stag'ing/pkg-0.1.97.tar.gz.part");
  core::Result<std::string> path = Feed(Options())->DownloadUpdate(ctx_, m);
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(ReadAll(victim), "keep me");
  // The final path must be a file of its own, not the planted link renamed into place.
  EXPECT_FALSE(fs::is_symlink(*path));

  // The staging folder itself replaced by a link: refused.
  fs::remove_all(TestHome() / "stag'ing");
  fs::create_directories(TestHome() / "elsewhere");
  fs::create_directory_symlink(TestHome() / "elsewhere", TestHome() / "stag'ing");
  core::Result<std::string> refused = Feed(Options())->DownloadUpdate(ctx_, m);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().message(), ::testing::StartsWith("failed to create staging dir: "));
  // An error alone would not show that nothing was written through the link, so the target folder
  // is checked as well.
  EXPECT_TRUE(fs::is_empty(TestHome() / "elsewhere"));
}

TEST_F(UpdateFeedTest, ApplyStartsOnlyStagedAndUnchangedInstallers) {
  const std::string installer = "installer";
  Manifest m = Publish(installer);
  auto feed = Feed(Options());
  const std::string path = feed->DownloadUpdate(ctx_, m).value();

  // Paths the feed did not stage, however they are spelled.
  for (const std::string& other : {std::string("/bin/sh"), std::string(""),
                                   (TestHome() / "stag'ing/../stag'ing/pkg-0.1.97.tar.gz").string(),
                                   path + ".part", std::string("x'; rm -rf ~; '")}) {
    // The spelling with ".." leads to the very file that was staged, yet it is refused: staged
    // installers are looked up by the exact path DownloadUpdate returned, with no normalising.
    core::Error err = feed->ApplyUpdate(other);
    EXPECT_THAT(err, IsError(ErrInstallerFailed)) << other;
  }
  // A fresh feed knows nothing it did not download itself.
  EXPECT_THAT(Feed(Options())->ApplyUpdate(path), IsError(ErrInstallerFailed));

  // The path is still known to the feed, so only hashing the file again at hand-off can notice the
  // new content.
  test_support::WriteText(path, "replaced");
  core::Error changed = feed->ApplyUpdate(path);
  EXPECT_THAT(changed, IsError(ErrInstallerFailed));
  // The same error matches both sentinels: the checksum mismatch is wrapped inside the installer
  // failure, and callers can test for either.
  EXPECT_THAT(changed, IsError(ErrChecksumMismatch));
  // Covers every refusal above: in none of them was the runner called.
  EXPECT_TRUE(ran_.empty());
}

TEST_F(UpdateFeedTest, RunnerErrorsComeBackAsTheyAre) {
  Manifest m = Publish("x");
  UpdateFeedOptions failing = Options();
  const core::Error broken = core::Error::New("runner broke");
  // Captures `broken` by reference, so `broken` has to outlive the feed that holds this runner.
  failing.installer_runner = [&](const StagedInstaller&) { return broken; };
  auto feed = Feed(failing);
  const std::string path = feed->DownloadUpdate(ctx_, m).value();
  // Equality shows that ApplyUpdate adds no wrapping of its own to a runner's error.
  EXPECT_EQ(feed->ApplyUpdate(path), broken);
}

}  // namespace
}  // namespace tavelund::update

namespace tavelund::update {
namespace {

// Old signed manifests handed in again: a version not newer than the running one is never
// downloaded, and once a newer publication was accepted an older one is refused.
TEST_F(UpdateFeedTest, ReplayedManifestsAreRefused) {
  Manifest old_release = testing::SignedManifest(key_, "old", server_.Url("/files/old.tar.gz"));
  old_release.Version = "0.1.95";
  old_release.PublishedAt = "2026-01-01T00:00:00Z";
  // Signed again after the changes, so the refusal comes from comparing versions and not from the
  // signature.
  key_.Sign(old_release);
  server_.SetPackage(200, "old");
  auto feed = Feed(Options());
  // The manifest goes straight to DownloadUpdate without a check first, which shows that the
  // download compares versions for itself.
  core::Result<std::string> downgrade = feed->DownloadUpdate(ctx_, old_release);
  ASSERT_FALSE(downgrade);
  EXPECT_EQ(downgrade.error().message(),
            "downgrade rejected: candidate version is not newer than current: candidate 0.1.95 "
            "<= current 0.1.96");

  Manifest current = Publish("new");
  // This accepted check makes the feed remember the publication time. Without it the older
  // manifest below would have nothing to be compared with.
  ASSERT_TRUE(feed->CheckForUpdates(ctx_));
  Manifest stale = current;
  stale.PublishedAt = "2026-01-01T00:00:00Z";
  // The signature is valid again and the version is still 0.1.97, so the publication time is the
  // one thing left to refuse it for.
  key_.Sign(stale);
  server_.SetManifest(200, ManifestToJson(stale));
  EXPECT_THAT(feed->CheckForUpdates(ctx_).error(), IsError(ErrFreezeAttack));
  EXPECT_THAT(feed->DownloadUpdate(ctx_, stale).error(), IsError(ErrFreezeAttack));
  // The remembered time equals this manifest's own, and equal is accepted; just an earlier one is
  // refused.
  EXPECT_TRUE(feed->DownloadUpdate(ctx_, current));
}

}  // namespace
}  // namespace tavelund::update

namespace tavelund::update {
namespace {

TEST_F(UpdateFeedTest, OneDownloadAtATime) {
  Manifest m = Publish(std::string(100000, 'd'));
  auto feed = Feed(Options());
  core::Error second;
  bool asked = false;
  core::Result<std::string> first = feed->DownloadUpdate(ctx_, m, [&](std::int64_t, std::int64_t) {
    if (asked) return;
    // Set before the second call, so the later progress reports of this download do not start
    // further attempts. The second call runs on its own thread because a thread must not try to
    // lock a std::mutex it already holds. The join inside the callback keeps the first download
    // unfinished, so a second call that waited for its turn would hang the test.
    asked = true;
    // Another caller while this download is under way.
    std::thread([&] { second = feed->DownloadUpdate(ctx_, m).err(); }).join();
  });
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(second.message(), "failed to fetch release package: another download is still running");
  EXPECT_EQ(ReadAll(*first), std::string(100000, 'd'));
  EXPECT_TRUE(feed->DownloadUpdate(ctx_, m));  // and the next one runs again
}

}  // namespace
}  // namespace tavelund::update

namespace tavelund::update {
namespace {

// Another origin on loopback (another port): whatever reaches it was sent outside the release
// origin.
class Bystander {
 public:
  Bystander() {
    // The pattern matches every path, so a GET request that arrives is counted wherever it was
    // aimed.
    server_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      // Counts on a server thread while the test reads from its own, hence the atomic.
      ++hits_;
      res.set_content("bystander", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~Bystander() {
    server_.stop();
    thread_.join();
  }
  std::string Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  int hits() const { return hits_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<int> hits_ = 0;
};

TEST_F(UpdateFeedTest, NothingOutsideTheReleaseOriginIsEverRequested) {
  Bystander bystander;
  const std::string installer = "installer bytes";
  auto feed = Feed(Options());

  // A signed manifest with only its unsigned packageUrl changed.
  Manifest elsewhere = Publish(installer);
  // The signature still holds after this change, so the address check is what must refuse it.
  elsewhere.PackageURL = bystander.Url("/files/pkg-0.1.97.tar.gz");
  core::Result<std::string> refused = feed->DownloadUpdate(ctx_, elsewhere);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), IsError(ErrPackageFetch));
  EXPECT_THAT(refused.error(), IsError(ErrOutsideReleaseOrigin));

  // The release server's own package address redirecting away.
  for (int status : {301, 302, 303, 307, 308}) {
    Manifest m = Publish(installer);
    // Publish clears the redirect on each pass, so it is set again here. The five statuses are the
    // HTTP redirects a client may follow by itself.
    server_.SetPackage(status, "", bystander.Url("/files/pkg-0.1.97.tar.gz"));
    core::Result<std::string> redirected = feed->DownloadUpdate(ctx_, m);
    ASSERT_FALSE(redirected) << status;
    EXPECT_THAT(redirected.error(), IsError(ErrOutsideReleaseOrigin)) << status;
  }

  // The manifest request redirecting away.
  UpdateFeedOptions moved = Options();
  // Points the manifest address below /files/, because that is the handler that can send a
  // Location header.
  moved.ManifestURL = server_.Url("/files/manifest.json");
  server_.SetPackage(302, "", bystander.Url("/manifest.json"));
  core::Result<Manifest> manifest = Feed(moved)->FetchManifest(ctx_);
  ASSERT_FALSE(manifest);
  EXPECT_THAT(manifest.error(), IsError(ErrOutsideReleaseOrigin));

  // The errors alone would also fit a feed that made the request and then threw the answer away.
  // Zero hits shows that none was sent.
  EXPECT_EQ(bystander.hits(), 0);
  EXPECT_THAT(StagedNames(), ::testing::IsEmpty());
  EXPECT_THAT(feed->CheckReleaseAddress(server_.Url("/any/path")), IsOk());
  // The public files origin is accepted although this feed's manifest address is on loopback,
  // because it comes from the settings and not from ManifestURL.
  EXPECT_THAT(feed->CheckReleaseAddress(std::string(settings::kReleaseFilesOrigin) + "/f.tar.gz"),
              IsOk());
}

TEST_F(UpdateFeedTest, AStalledDownloadEndsAndFreesTheSlot) {
  EXPECT_EQ(NewUpdateFeed("0.1.96")->PackageStallTimeout(), kPackageStallTimeout);
  EXPECT_EQ(kPackageStallTimeout, 30s);

  UpdateFeedOptions impatient = Options();
  // Far below the 60 seconds the server may hold the reply, so it is the feed that gives up first.
  impatient.PackageStallTimeout = 1s;
  auto feed = Feed(impatient);
  // Built without Publish, since the stalling handler has a path of its own outside /files/ and
  // DownloadUpdate takes the manifest as an argument.
  Manifest stalled = testing::SignedManifest(key_, "x", server_.Url("/stall/pkg.tar.gz"));
  core::Result<std::string> path = feed->DownloadUpdate(ctx_, stalled);
  ASSERT_FALSE(path);
  EXPECT_THAT(path.error(), IsError(ErrPackageFetch));
  // The error wraps both causes, so a caller can tell a stall from other package failures.
  EXPECT_THAT(path.error(), IsError(core::ErrHttpStalled)) << path.error().message();
  EXPECT_THAT(StagedNames(), ::testing::IsEmpty());
  // The slot is free again.
  EXPECT_TRUE(feed->DownloadUpdate(ctx_, Publish("whole installer")));
}

TEST_F(UpdateFeedTest, AfterOneHandOffEveryFurtherApplyIsRefused) {
  Manifest m = Publish("installer");
  auto feed = Feed(Options());
  const std::string path = feed->DownloadUpdate(ctx_, m).value();
  EXPECT_THAT(feed->ApplyUpdate(path), IsOk());
  // Sized before the threads start, so each one writes to an element of its own and nothing is
  // moved in memory.
  std::vector<core::Error> again(4);
  std::vector<std::thread> callers;
  for (core::Error& err : again) callers.emplace_back([&] { err = feed->ApplyUpdate(path); });
  for (std::thread& t : callers) t.join();
  for (const core::Error& err : again) EXPECT_THAT(err, IsError(ErrAlreadyHandedOff));
  // Read after all threads were joined. One entry means that the four concurrent calls were
  // refused before reaching the runner.
  EXPECT_EQ(ran_.size(), 1u);

  // A hand-off that failed may be tried again.
  UpdateFeedOptions failing_once = Options();
  int runs = 0;
  const core::Error busy = core::Error::New("busy");
  failing_once.installer_runner = [&](const StagedInstaller&) {
    // The first call returns `busy`, and later ones an empty Error, which means success.
    return ++runs == 1 ? busy : core::Error();
  };
  auto retrying = Feed(failing_once);
  // Downloads again although the file is already there, because each feed knows only the
  // installers it staged itself.
  const std::string staged = retrying->DownloadUpdate(ctx_, m).value();
  EXPECT_EQ(retrying->ApplyUpdate(staged), busy);
  EXPECT_THAT(retrying->ApplyUpdate(staged), IsOk());
  EXPECT_THAT(retrying->ApplyUpdate(staged), IsError(ErrAlreadyHandedOff));
  // Two runs for three calls: the failed one, the successful one, and none for the call refused
  // afterwards.
  EXPECT_EQ(runs, 2);
}

TEST_F(UpdateFeedTest, LeftoverPartFilesAreRemovedWhenTheFeedStarts) {
  const fs::path staging = TestHome() / "stag'ing";
  fs::create_directories(staging);
  test_support::WriteText(staging / "killed.tar.gz.part", "half");
  test_support::WriteText(staging / "kept.tar.gz", "done");
  test_support::WriteText(TestHome() / "outside.part", "not ours");
  // A link with a ".part" name whose target lies outside: the link must go and the target must
  // stay.
  fs::create_symlink(TestHome() / "outside.part", staging / "link.tar.gz.part");
  test_support::WriteText(staging / "running.tar.gz.part", "in use");
  // Read access is enough, as flock does not ask for a descriptor open for writing.
  const int held = ::open((staging / "running.tar.gz.part").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // A flock lock belongs to the open file description, so the feed's own open of this file meets a
  // conflict even within the same process. LOCK_NB makes a failure show at once instead of
  // blocking the test.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);  // a download of another editor still running

  // Creating the feed is what removes the leftovers; no download is needed.
  auto feed = Feed(Options());
  std::vector<std::string> names = StagedNames();
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("kept.tar.gz", "running.tar.gz.part"));
  EXPECT_EQ(ReadAll(TestHome() / "outside.part"), "not ours");
  ::close(held);
}

}  // namespace
}  // namespace tavelund::update
