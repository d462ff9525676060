// The per-user file of teacher profiles that the maker's programs share
// (shared_teacher_profiles.json). Profile objects are free-form: members other programs wrote
// are kept when this program rewrites a profile. The file holds session tokens, so it is written
// for its owner only (mode 0600) through a temporary file and a rename. Every editor process
// changes it under a lock file ("<file>.lock"), so no process's change is lost to another's; a
// damaged file is moved aside ("<file>.damaged-<time>"), never silently replaced.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "auth/user_session.h"
#include "core/error.h"
#include "core/result.h"
#include "core/unique_fd.h"
#include "core/time.h"

namespace tavelund::auth {

// Tavelund/shared_teacher_profiles.json under the local application-data folder (the system's
// temporary folder when none is known). The folder is created; failures there are ignored.
std::filesystem::path SharedProfilesFilePath();

// The profile key of an e-mail: trimmed and lower-cased; "default" when empty.
std::string ProfileKey(std::string_view email);

struct LoadedProfile {
  std::optional<UserSession> session;  // none when no profile matched
  std::string last_active_email;       // the file's lastActiveEmail, as stored
};

class SharedProfileStore {
 public:
  using Clock = std::function<core::SystemTime()>;

  explicit SharedProfileStore(
      std::filesystem::path path, Clock now = [] { return std::chrono::system_clock::now(); },
      std::chrono::milliseconds lock_timeout = std::chrono::seconds(30));

  const std::filesystem::path& path() const { return path_; }

  // The profile of `email` (of the last active teacher when `email` is blank) as a signed-in
  // session. A missing, unreadable or damaged file counts as empty (a damaged one is moved
  // aside); never fails.
  LoadedProfile Load(std::string_view email) const;

  // Writes `session`'s members into its profile (its user id too, so a restored session keeps
  // it) and makes it the last active one (unless its key is "default"). Nothing for a session
  // that is not signed in. Errors: core::ErrFileLockBusy, a damaged file that could not be moved
  // aside ("교사 프로필 파일이 손상되어 옮기려 했지만 실패했습니다: ..."), the write's error; the
  // file is then unchanged.
  core::Error Save(const UserSession& session) const;

  // Removes the profile of `email` ("default" for a session without e-mail); for "" or "all",
  // the last active teacher's and "default". Errors as Save.
  core::Error Clear(std::string_view email) const;

 private:
  core::Result<core::UniqueFd> LockFile() const;

  std::filesystem::path path_;
  Clock now_;
  std::chrono::milliseconds lock_timeout_;
};

}  // namespace tavelund::auth
