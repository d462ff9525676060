/*
 * Keeps the one signed-in teacher session of the process and mirrors changes to it into the shared
 * profile store. Handlers that touch session_ hold mu_ from the first read until CurrentReply has
 * written the answer. login_mu_ guards only the running sign-in's cancel function and number, and
 * the two locks are never held together. A browser sign-in waits with neither lock held, so the
 * session can be read, and the sign-in cancelled, in the meantime.
 */
#include "modules/auth/auth_module.h"

#include <mutex>
#include <utility>

#include "auth/authorize_url.h"
#include "core/json_value.h"
#include "core/strings.h"
#include "kernel/registry.h"
#include "platform/browser_opener.h"

namespace tavelund::modules::auth {

namespace signin = tavelund::auth;

namespace {

// CurrentReply sends this fixed text when there is no session to write out.
constexpr std::string_view kSignedOut = R"({"isLoggedIn":false})";

// The profile a sign-out removes: the session's own ("default" for one without e-mail, so other
// teachers' profiles stay), or the last active teacher's when there is no session ("").
std::string ProfileToClear(const std::optional<signin::UserSession>& session) {
  return session ? signin::ProfileKey(session->Email) : std::string();
}

// Valid JSON is not enough: "[1]" parses but is an array, so the answer is false, as it is for
// text that does not parse.
bool IsJsonObject(std::string_view payload) {
  core::Result<json::Value> parsed = json::Parse(payload);
  return parsed && parsed->kind == json::Kind::kObject;
}

}  // namespace

Module::Module(ModuleSetup setup)
    : setup_(std::move(setup)) {}

// Makes a new store object on each call. An empty profiles_path means the shared location, which
// is looked up again every time.
signin::SharedProfileStore Module::Profiles() const {
  return signin::SharedProfileStore(
      setup_.profiles_path.empty() ? signin::SharedProfilesFilePath() : setup_.profiles_path,
      setup_.now);
}

core::Error Module::Init(const core::Context&) { return {}; }

kernel::ModuleManifest Module::Manifest() const {
  kernel::ModuleManifest manifest{
      .ID = "auth",
      .DisplayName = "인증 관리",
      .Category = "계정",
      .Description = "Google 소셜 원클릭 로그인 및 생태계 교사 세션 관리",
      .Capabilities = std::vector<std::string>{"auth:login", "auth:read"},
      .MinLauncherVersion = "0.1.0",
      .States = {"idle", "authenticating", "authenticated", "error"},
      .Icon = "fi fi-rr-user-lock",
      .Order = 4,
  };
  manifest.Operations = Operations().Names();
  return manifest;
}

const kernel::OperationTable<Module>& Module::Operations() {
  using kernel::Lenient;
  using kernel::Row;
  using kernel::Unread;
  // Lenient rows decode the payload and put their text in front of a decoding error; Unread rows
  // ignore it. Manifest lists the operations in this order.
  static const kernel::OperationTable<Module> table{
      "unknown auth operation",
      {
          Row<&Module::LoginGoogle>("loginGoogle", "", Lenient("로그인 요청을 읽지 못했습니다")),
          Row<&Module::GetSession>("getSession", "", Unread()),
          Row<&Module::UpdateProfile>("updateProfile", "", Lenient("프로필 요청을 읽지 못했습니다")),
          Row<&Module::SyncSession>("syncSession", "", Lenient("invalid session payload")),
          Row<&Module::Logout>("logout", "", Unread()),
          Row<&Module::GetSharedProfile>("getSharedProfile", "",
                                         Lenient("프로필 요청을 읽지 못했습니다")),
          Row<&Module::ReloadSharedProfile>("reloadSharedProfile", "", Unread()),
          Row<&Module::CancelLogin>("cancelLogin", "", Unread()),
      }};
  return table;
}

core::Partial<std::string> Module::Invoke(const core::Context& ctx, std::string_view operation,
                                          std::string_view payload) {
  // Blank payloads are empty requests (syncSession's is a signed-out session). A payload that is
  // not a JSON object is an empty request too, except where it would be acted on blindly: a
  // session to adopt, or a sign-in that holds a browser open for minutes.
  const bool blank = core::TrimSpace(payload).empty();
  const bool strict_shape = operation == "syncSession" || operation == "loginGoogle";
  // For example, getSharedProfile with "[1]" is treated as "{}", while syncSession with "[1]" goes
  // on as sent and is left to the row's decoder.
  if (blank || (!strict_shape && !IsJsonObject(payload))) payload = "{}";
  return Operations().Invoke(*this, ctx, operation, payload);
}

// The caller must hold mu_, since session_ is read here. The result is finished JSON text, so a
// session and the signed-out answer can share one return type.
json::Raw Module::CurrentReply() const {
  return json::Raw{session_ ? json::Write(*session_) : std::string(kSignedOut)};
}

// The caller must hold mu_. A session already in memory wins over the stored one, and when nothing
// can be loaded session_ stays empty.
void Module::AdoptLastActiveIfNone() {
  if (session_) return;
  if (auto restored = Profiles().Load("").session) session_ = std::move(*restored);
}

core::Result<json::Raw> Module::LoginGoogle(const core::Context& ctx,
                                            const LoginRequest& request) {
  // setup keeps a pointer to this store, so it has to live until StartSocialLogin has returned.
  const signin::SharedProfileStore profiles = Profiles();
  signin::SocialLoginSetup setup{
      .base_url = setup_.base_url,
      .open_browser = setup_.open_browser ? setup_.open_browser
                                          : signin::OpenBrowserFunc(platform::OpenBrowser),
      .client = setup_.client,
      .profiles = &profiles,
      .wait = setup_.login_wait,
  };
  // One sign-in at a time: a new one (the teacher pressed the button again) ends the one before,
  // so its loopback port is not left waiting for minutes.
  auto [login_ctx, cancel] = core::WithCancel(ctx);
  // Tells this sign-in apart from later ones. If sign-in 1 is waiting when 2 starts, 2 cancels it
  // and sets login_number_ to 2. When 1 then returns, its number no longer matches, so it leaves
  // the cancel function of 2 in place.
  std::uint64_t number = 0;
  {
    std::lock_guard lock(login_mu_);
    if (cancel_login_) cancel_login_();
    cancel_login_ = cancel;
    number = ++login_number_;
  }
  // The session lock is not held while the teacher is in the browser.
  core::Result<UserSession> session =
      signin::StartSocialLogin(login_ctx, setup, "google", request.grade, request.subject);
  {
    std::lock_guard lock(login_mu_);
    if (login_number_ == number) cancel_login_ = nullptr;
  }
  cancel();
  // A failed or cancelled sign-in leaves the current session as it was.
  if (!session) return session.error();
  std::unique_lock lock(mu_);
  session_ = std::move(*session);
  (void)Profiles().Save(*session_);
  return CurrentReply();
}

core::Result<json::Raw> Module::GetSession(const core::Context&) {
  // An exclusive lock although this is a read: the next call may fill session_ from the store.
  std::unique_lock lock(mu_);
  AdoptLastActiveIfNone();
  return CurrentReply();
}

core::Result<json::Raw> Module::UpdateProfile(const core::Context&, const ProfileUpdate& update) {
  std::unique_lock lock(mu_);
  AdoptLastActiveIfNone();
  // A profile can be edited without signing in. A local session is made up for it, with an id
  // built from the clock: at 1700000000 seconds it is "user_1700000000".
  if (!session_) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             setup_.now().time_since_epoch())
                             .count();
    session_ = UserSession{.IsLoggedIn = true,
                           .UserID = "user_" + std::to_string(seconds),
                           .Name = "선생님",
                           .Provider = "email"};
  }
  UserSession& s = *session_;
  // Empty means "not sent", so an update changes only the fields it fills in and cannot blank one
  // out.
  if (!update.name.empty()) s.Name = update.name;
  // creatorNickname wins when both are given, and the chosen text is stored in both session fields
  // so that they stay equal.
  const std::string& nickname =
      update.creatorNickname.empty() ? update.nickname : update.creatorNickname;
  if (!nickname.empty()) s.Nickname = s.CreatorNickname = nickname;
  if (!update.school.empty()) s.School = update.school;
  if (!update.grade.empty()) s.Grade = update.grade;
  if (!update.subject.empty()) s.Subject = update.subject;
  if (!update.avatarPreset.empty()) s.AvatarPreset = update.avatarPreset;
  (void)Profiles().Save(s);
  return CurrentReply();
}

core::Result<json::Raw> Module::SyncSession(const core::Context&, const UserSession& incoming) {
  std::unique_lock lock(mu_);
  if (incoming.IsLoggedIn) {
    // The incoming session replaces the current one as a whole; nothing is merged, unlike in
    // UpdateProfile.
    session_ = incoming;
    (void)Profiles().Save(*session_);
  } else {
    // Taken before the reset: afterwards the key would be "", which stands for the last active
    // teacher and not for the one signing out.
    const std::string key = ProfileToClear(session_);
    session_.reset();
    (void)Profiles().Clear(key);
  }
  return CurrentReply();
}

core::Result<json::Raw> Module::Logout(const core::Context&) {
  std::unique_lock lock(mu_);
  // Same order as in SyncSession: the key has to be read while the session still exists.
  const std::string key = ProfileToClear(session_);
  session_.reset();
  (void)Profiles().Clear(key);
  return CurrentReply();
}

core::Result<SharedProfileReply> Module::GetSharedProfile(const core::Context&,
                                                          const SharedProfileRequest& request) {
  // Reads only the store and leaves session_ alone, so mu_ is not needed and looking up another
  // teacher does not switch the session.
  signin::LoadedProfile loaded = Profiles().Load(request.email);
  return SharedProfileReply{.found = loaded.session.has_value(),
                            .lastActiveEmail = loaded.last_active_email,
                            .session = std::move(loaded.session)};
}

core::Result<json::Raw> Module::ReloadSharedProfile(const core::Context&) {
  std::unique_lock lock(mu_);
  // Unlike GetSession, this replaces a session already in memory. When the store has nothing to
  // offer, the current one stays.
  if (auto restored = Profiles().Load("").session) session_ = std::move(*restored);
  return CurrentReply();
}

core::Result<kernel::Ok> Module::CancelLogin(const core::Context&) {
  std::lock_guard lock(login_mu_);
  // Does nothing when no sign-in is running and still answers Ok, so it can be called twice. The
  // waiting LoginGoogle call ends by itself and returns its own error.
  if (cancel_login_) cancel_login_();
  cancel_login_ = nullptr;
  return kernel::Ok{};
}

// Only the base URL is worked out here, once at registration; the other settings keep the defaults
// of ModuleSetup.
void Register() {
  kernel::MustRegister(std::make_shared<Module>(ModuleSetup{
      .base_url = signin::ResolveAuthBaseURL(),
  }));
}

}  // namespace tavelund::modules::auth
