/*
 * Sets up a simulator with accounts, a project and a recorded deployment, then lets a test steer
 * sign-in and network while a module submits. Start has to succeed first, as the other methods
 * rely on the tokens, archive, store and seq it fills in. Two clients lead to the simulator: http_
 * carries set-up, deploys and attestation, while the submitter gets the SteppedClient around it,
 * so just the latter's requests are logged or stopped. Modules keep pointers into the fixture and
 * must not outlive it. One mutex guards the sign-in state and another the hooks and log, since
 * tests use threads.
 */
#include "modules/market/testing/market_sim.h"

#include <any>

#include "auth/pkce.h"
#include "core/json.h"
#include "deploy/attestation.h"
#include "deploy/deploy_result.h"
#include "workspace/copyright/file_hash.h"

namespace tavelund::modules::market::testing {

namespace {

// Serves by its address alone: Invoke stores the account in the context under it and SessionFor
// looks it up again. The value does not matter.
const char kActAsKey = 0;
// Its challenge goes out with the sign-in request and the verifier itself with the exchange that
// follows, so both must come from this one string. At 48 characters it is within the 43 to 128
// that PKCE allows.
constexpr std::string_view kVerifier = "market-test-verifier-0123456789-abcdefghijklmnop";
constexpr std::string_view kCallback = "http://127.0.0.1:1/callback";
// The same address as kCallback, escaped for use in a query; the two must be changed together,
// because the session exchange repeats the plain form.
constexpr std::string_view kCallbackEscaped = "http%3A%2F%2F127.0.0.1%3A1%2Fcallback";

// Gives the first match, or null when the key is absent. The pointer leads into `object` and is
// valid as long as that lives unchanged.
const json::Value* Member(const json::Value& object, std::string_view key) {
  for (const json::Member& m : object.members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

// An absent key and an empty text look the same to the caller. Numbers come as their text, which
// Deploy relies on for seq.
std::string TextOf(const json::Value& object, std::string_view key) {
  const json::Value* v = Member(object, key);
  return v ? v->text : std::string();
}

// Turns a lost connection, a status outside 200 to 299 and an unreadable body into errors that
// begin with `what`, so a failed Start names the step it stopped at.
core::Result<json::Value> JsonReply(const core::Result<core::HttpResponse>& reply,
                                    std::string_view what) {
  if (!reply) return core::Errorf("{}: {}", what, reply.error());
  if (reply->status < 200 || reply->status > 299) {
    return core::Error::New(std::string(what) + ": status " + std::to_string(reply->status) + " " +
                            reply->body);
  }
  core::Result<json::Value> parsed = json::Parse(reply->body);
  if (!parsed) return core::Errorf("{}: {}", what, parsed.error());
  return parsed;
}

// The code= of a redirect to the loopback callback.
core::Result<std::string> CodeOf(const core::Result<core::HttpResponse>& reply) {
  if (!reply) return reply.error();
  const std::string location = reply->Header("location");
  // In "callback?code=abc&state=st" the 5 characters of "code=" are skipped and the text up to '&'
  // is taken, giving "abc"; without an '&' the rest of the header is the code. Nothing is
  // unescaped.
  const std::size_t at = location.find("code=");
  if (at == std::string::npos) return core::Error::New("no code in redirect: " + location);
  const std::size_t end = location.find('&', at);
  return location.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
}

}  // namespace

core::Error ConnectionLost() { return core::Error::New("connection reset by peer (test)"); }

// Logs first, then asks `before`, the simulator and `after` in turn. The hooks are copied under
// the lock and run outside it, so a hook may block or call the setters, Log or Count without a
// deadlock. A hook replaced meanwhile counts from the next request on.
core::Result<core::HttpResponse> SteppedClient::Do(const core::Context& ctx,
                                                   const core::HttpRequest& request) {
  Before before;
  After after;
  {
    std::lock_guard lock(mu_);
    const std::size_t relay = request.url.find("/relay/");
    // A URL without "/relay/" is logged whole, except for its query.
    std::string path = relay == std::string::npos ? request.url : request.url.substr(relay + 7);
    if (const std::size_t query = path.find('?'); query != std::string::npos) path.resize(query);
    log_.push_back(request.method + " " + path);
    before = before_;
    after = after_;
  }
  if (before) {
    // An engaged optional ends the request even if the result inside is an error; nullopt lets it
    // go on.
    if (auto answer = before(request)) return *std::move(answer);
  }
  core::Result<core::HttpResponse> reply = inner_->Do(ctx, request);
  if (after) {
    // The simulator has already acted on the request here. Replacing the reply changes what the
    // caller learns, not what was stored.
    if (auto answer = after(request, reply)) return *std::move(answer);
  }
  return reply;
}

// Passing nullptr leaves an empty function, which Do skips.
void SteppedClient::SetBefore(Before before) {
  std::lock_guard lock(mu_);
  before_ = std::move(before);
}

void SteppedClient::SetAfter(After after) {
  std::lock_guard lock(mu_);
  after_ = std::move(after);
}

std::vector<std::string> SteppedClient::Log() const {
  std::lock_guard lock(mu_);
  return log_;
}

// Compares whole entries, so "GET market-submissions" does not match a longer path. Log takes the
// lock and returns a copy; locking here as well would deadlock.
std::size_t SteppedClient::Count(std::string_view entry) const {
  std::size_t n = 0;
  for (const std::string& e : Log()) n += e == entry;
  return n;
}

core::Result<std::unique_ptr<MarketSim>> MarketSim::Start(const std::filesystem::path& home) {
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<MarketSim> fixture(new MarketSim());
  MarketSim& f = *fixture;
  f.sim_ = TRY(sim::testing::RunningSimulator::Start());
  f.http_ = core::NewCurlHttpClient(f.sim_->ClientOptions());
  // Wraps http_ rather than replacing it: set-up and attestation stay out of the log and out of
  // reach of the hooks.
  f.relay_ = std::make_shared<SteppedClient>(f.http_);
  const std::string port = std::to_string(f.sim_->port());
  f.auth_base_ = "https://auth.velmora.test:" + port;
  f.platform_base_ = "https://platform.tavelund.test:" + port;
  const std::string challenge = auth::CodeChallengeOf(kVerifier);
  const core::Context bg = core::Context::Background();

  // Signs in each account in two steps: the authorize request redirects with a code, and the code
  // together with the verifier buys a session token.
  for (const std::string account : {"42", "43"}) {
    // The redirect is refused so that its Location header can be read; the code is in there, and
    // nothing needs to listen at the callback.
    std::string code = TRY(CodeOf(f.http_->Do(
        bg, {.url = f.auth_base_ + "/api/auth/native/authorize?client_id=velmora-launcher&code_challenge=" +
                    challenge + "&code_challenge_method=S256&provider=google&redirect_uri=" +
                    std::string(kCallbackEscaped) + "&state=st&sim_account=" + account,
             .redirects = core::RedirectMode::kRefuse})));
    json::Value session = TRY(JsonReply(
        f.http_->Do(bg, {.method = "POST",
                         .url = f.auth_base_ + "/api/auth/native/session",
                         .headers = {{"Content-Type", "application/json"}},
                         .body = R"({"code":")" + code + R"(","code_verifier":")" +
                                 std::string(kVerifier) +
                                 R"(","client_id":"velmora-launcher","redirect_uri":")" +
                                 std::string(kCallback) + R"("})"}),
        "session exchange"));
    f.tokens_[account] = TextOf(session, "session_token");
  }

  // A separate sign-in at the platform, for 42 alone: the device token made from it is what
  // deploys and attests.
  std::string code = TRY(CodeOf(f.http_->Do(
      bg, {.url = f.platform_base_ + "/api/auth/oauth/google?redirect_uri=" +
                  std::string(kCallbackEscaped) + "&state=st&code_challenge=" + challenge +
                  "&code_challenge_method=S256&sim_account=42",
           .redirects = core::RedirectMode::kRefuse})));
  json::Value platform = TRY(JsonReply(
      f.http_->Do(bg, {.method = "POST",
                       .url = f.platform_base_ + "/api/auth/oauth/token",
                       .headers = {{"Content-Type", "application/json"}},
                       .body = R"({"code":")" + code + R"(","code_verifier":")" +
                               std::string(kVerifier) + R"("})"}),
      "platform token"));
  // The platform session is used once, as the cookie for creating a device token with the deploy
  // scope.
  json::Value device = TRY(JsonReply(
      f.http_->Do(bg, {.method = "POST",
                       .url = f.platform_base_ + "/api/devices/tokens",
                       .headers = {{"Content-Type", "application/json"},
                                   {"Cookie", "tv_session=" + TextOf(platform, "session_token")}},
                       .body = R"({"name":"market test","scopes":["deploy"],"ttl_days":30})"}),
      "device token"));
  f.device_token_ = TextOf(device, "token");
  // The token is captured by value, so this client does not reach back into the fixture.
  f.attestation_ = std::make_shared<deploy::AttestationClient>(
      f.platform_base_, f.http_, [token = f.device_token_] { return token; });

  // Begins with the signature of a zip entry, followed by plain text. Deploy sends these bytes and
  // Package returns the same ones, so the recorded hash fits both.
  f.archive_ = std::string("PK\x03\x04", 4) + "market test archive";
  f.archive_sha256_ = workspace::copyright::CalculateFileHash(f.archive_);
  f.projects_ = std::make_shared<tavelund::workspace::ProjectRegistry>(
      home / "TavelundEditor" / "projects.json", home / "TavelundProjects",
      [](const std::string&, const std::string&, const std::string&, const std::string&) {
        return core::Error();
      });
  TRY(f.projects_->CreateProject("우리 반 퀴즈", f.slug_, "blank"));
  f.store_ = std::make_unique<deploy::DeploymentStore>(home / "TavelundEditor" / "deployments.json");
  // Comes last, because Deploy needs the device token, the archive with its hash, and the store.
  f.seq_ = TRY(f.Deploy());
  return fixture;
}

core::Result<std::int64_t> MarketSim::Deploy() {
  // Goes through http_, so a deploy made in the middle of a test neither shows in the relay log
  // nor trips a hook.
  json::Value reply = TRY(JsonReply(
      http_->Do(core::Context::Background(),
                {.method = "POST",
                 .url = platform_base_ + "/api/launcher/apps/101/deploy",
                 .headers = {{"Authorization", "Bearer " + device_token_},
                             {"Content-Type", "application/zip"}},
                 .body = archive_}),
      "deploy"));
  const json::Value* revision = Member(reply, "revision");
  if (revision == nullptr) return core::Error::New("deploy: no revision");
  deploy::DeployResult result{.Success = true,
                              .Published = true,
                              .URL = TextOf(reply, "url"),
                              .Target = "tavelund",
                              .Message = "게시했습니다",
                              .AppID = 101,
                              .Seq = std::stoll(TextOf(*revision, "seq")),
                              .Digest = TextOf(*revision, "digest"),
                              .ArtifactSha256 = archive_sha256_};
  // Recorded after the platform has accepted the archive, under the seq and digest it answered
  // with; Registration later finds the record by that seq.
  TRY(store_->Record(slug_, &result));
  return result.Seq;
}

// seq_ moves on only if the deploy succeeds. From then on SubmitPayload, RefPayload and
// Registration speak of the new revision, and registrations of the earlier one are no longer seen
// through Registration.
core::Result<std::int64_t> MarketSim::DeployAgain() {
  seq_ = TRY(Deploy());
  return seq_;
}

std::optional<tavelund::market::Session> MarketSim::SessionFor(const core::Context& ctx) const {
  std::lock_guard lock(mu_);
  std::optional<std::string> account = signed_in_;
  // An account set by Invoke wins over the signed-in one, so two calls can run as different
  // teachers at the same time. The cast needs exactly a std::string, which is what Invoke stores.
  if (const std::any* as = ctx.Value(&kActAsKey)) account = std::any_cast<std::string>(*as);
  if (!account) return std::nullopt;
  auto token = tokens_.find(*account);
  // The blank token is a single space, not an empty string, and the user id stays filled in: the
  // session exists but its token is of no use. An account without a token gets the same.
  return tavelund::market::Session{
      .Token = blank_token_ || token == tokens_.end() ? " " : token->second,
      .UserID = *account,
      .Name = *account == "42" ? "김하늘" : "이바다",
      .Email = {},
      .School = "타벨룬드초등학교"};
}

std::shared_ptr<Module> MarketSim::NewMarketModule() {
  // Inspect accepts any project and Package ignores which one is asked for. SessionOf asks the
  // fixture each time, so a change of account in mid-submission is noticed.
  tavelund::market::Submitter submitter{
      .BaseURL = auth_base_,
      .HTTPClient = relay_,
      .SessionOf = [this](const core::Context& ctx) { return SessionFor(ctx); },
      .Inspect = [](const std::string&) { return core::Error(); },
      .Package = [this](const std::string&) -> core::Result<std::string> { return archive_; },
      .Now = nullptr,
      .NewID = nullptr,
      .Attest = [attestation = attestation_](const core::Context& ctx, std::int64_t app_id,
                                             std::string_view nonce) {
        return attestation->Attest(ctx, app_id, nonce);
      },
  };
  auto module = std::make_shared<Module>(projects_, std::move(submitter));
  // A plain pointer: the store stays the fixture's, and modules made here share it, so one sees
  // the registrations another left.
  module->UseDeploymentStore(store_.get());
  return module;
}

core::Partial<std::string> MarketSim::Invoke(Module& module, std::string_view operation,
                                             const std::string& payload,
                                             std::optional<std::string> account) {
  core::Context ctx = core::Context::Background();
  if (account) ctx = core::WithValue(ctx, &kActAsKey, *account);
  return module.Invoke(ctx, operation, payload);
}

// The slug and app id are written out and must agree with slug_ and with the 101 used in Deploy
// and Registration. With seq_ 7 the payload ends in "deployment":{"appId":101,"seq":7}}.
std::string MarketSim::SubmitPayload() const {
  return R"({"slug":"quiz","title":"우리 반 퀴즈","description":"분수 퀴즈","category":"",)"
         R"("audience":"","pricing":"free","priceAmount":0,"copyright":{"declaration":"own"},)"
         R"("deployment":{"appId":101,"seq":)" + std::to_string(seq_) + "}}";
}

// With seq_ 7 and no action it gives {"slug":"quiz","appId":101,"seq":7}. The action is inserted
// without escaping, so it must be a plain word.
std::string MarketSim::RefPayload(std::string_view action) const {
  std::string payload = R"({"slug":"quiz","appId":101,"seq":)" + std::to_string(seq_);
  if (!action.empty()) payload += R"(,"action":")" + std::string(action) + "\"";
  return payload + "}";
}

// Takes effect the next time a session is asked for, even within a running submission. Calls that
// were given an account do not notice. Hooks call this too, hence the lock.
void MarketSim::SignInAs(std::optional<std::string> account) {
  std::lock_guard lock(mu_);
  signed_in_ = std::move(account);
}

std::optional<std::string> MarketSim::signed_in() const {
  std::lock_guard lock(mu_);
  return signed_in_;
}

void MarketSim::SetTokenBlank(bool blank) {
  std::lock_guard lock(mu_);
  blank_token_ = blank;
}

// Asks the simulator's control side, so the relay log does not grow. A failed request, an
// unreadable reply and a missing list also give an empty vector.
std::vector<json::Value> MarketSim::Submissions() const {
  core::Result<core::HttpResponse> reply = sim_->Control("GET", "/submissions");
  if (!reply) return {};
  core::Result<json::Value> parsed = json::Parse(reply->body);
  if (!parsed) return {};
  const json::Value* list = Member(*parsed, "submissions");
  return list ? list->items : std::vector<json::Value>{};
}

// An empty error means success, and here that is status 200 alone, not the whole 2xx range that
// JsonReply accepts.
core::Error MarketSim::Control(std::string_view path, std::string body) const {
  core::Result<core::HttpResponse> reply = sim_->Control("POST", path, std::move(body));
  if (!reply) return reply.error();
  if (reply->status != 200) return core::Error::New("control " + std::string(path) + ": " + reply->body);
  return {};
}

// Reads the store anew and returns a copy, so a test can hold an earlier state and compare it. A
// failed lookup, no record for the current seq and no registration for the account are all
// nullopt.
std::optional<deploy::MarketRegistration> MarketSim::Registration(const std::string& account) {
  core::Result<std::optional<deploy::DeploymentRecord>> record = store_->Find(slug_, 101, seq_);
  if (!record || !*record) return std::nullopt;
  auto it = (*record)->Market.find(account);
  if (it == (*record)->Market.end()) return std::nullopt;
  return it->second;
}

}  // namespace tavelund::modules::market::testing
