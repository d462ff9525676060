// The `auth` module: the signed-in teacher's session in memory, the Google sign-in, and the
// shared teacher profile file it is restored from and written back to. Other modules read the
// session through the kernel with auth/getSession.
#pragma once

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "auth/shared_profiles.h"
#include "auth/social_login.h"
#include "auth/user_session.h"
#include "core/http_client.h"
#include "core/json.h"
#include "kernel/module.h"
#include "kernel/operation_table.h"
#include "modules/auth/payloads.h"

namespace tavelund::modules::auth {

using tavelund::auth::UserSession;

struct ModuleSetup {
  std::string base_url;                         // the sign-in service
  tavelund::auth::OpenBrowserFunc open_browser;  // null: the process-wide opener
  std::shared_ptr<core::HttpClient> client;     // null: the code exchange's default client
  // The shared teacher profile file; empty: SharedProfilesFilePath(), looked up at each use.
  std::filesystem::path profiles_path;
  tavelund::auth::SharedProfileStore::Clock now = [] { return std::chrono::system_clock::now(); };
  std::chrono::milliseconds login_wait = std::chrono::seconds(180);
};

class Module final : public kernel::Module {
 public:
  explicit Module(ModuleSetup setup);

  // Nothing to prepare; always succeeds.
  core::Error Init(const core::Context& ctx) override;

  // The seven operations of the session, and cancelLogin, which ends a sign-in still waiting for
  // the browser (a new loginGoogle does the same to the one before it). Payloads are read leniently: a blank or non-JSON payload counts as
  // "{}", except for syncSession (blank: signed out; not JSON: "invalid session payload: ...")
  // and loginGoogle (not JSON: refused rather than starting a sign-in). Results are the session
  // (or {"isLoggedIn":false}); getSharedProfile gives {"found","lastActiveEmail","session"}.
  core::Partial<std::string> Invoke(const core::Context& ctx, std::string_view operation,
                                    std::string_view payload) override;

  kernel::ModuleManifest Manifest() const override;

  static const kernel::OperationTable<Module>& Operations();

 private:
  core::Result<json::Raw> LoginGoogle(const core::Context&, const LoginRequest&);
  core::Result<json::Raw> GetSession(const core::Context&);
  core::Result<json::Raw> UpdateProfile(const core::Context&, const ProfileUpdate&);
  core::Result<json::Raw> SyncSession(const core::Context&, const UserSession&);
  core::Result<json::Raw> Logout(const core::Context&);
  core::Result<SharedProfileReply> GetSharedProfile(const core::Context&,
                                                    const SharedProfileRequest&);
  core::Result<json::Raw> ReloadSharedProfile(const core::Context&);
  core::Result<kernel::Ok> CancelLogin(const core::Context&);

  // The last active teacher's profile becomes the session when there is none. Call under mu_.
  void AdoptLastActiveIfNone();
  json::Raw CurrentReply() const;  // call under mu_
  tavelund::auth::SharedProfileStore Profiles() const;

  ModuleSetup setup_;
  mutable std::shared_mutex mu_;  // guards session_; the profile file's lock is taken inside it
  std::optional<UserSession> session_;
  std::mutex login_mu_;  // guards the running sign-in's cancel function and its number
  core::CancelFunc cancel_login_;
  std::uint64_t login_number_ = 0;
};

// Registers the module on the process-wide kernel, with the sign-in service resolved once from
// the environment and the shared profile file of the current user.
void Register();

}  // namespace tavelund::modules::auth
