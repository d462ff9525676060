#include "auth/shared_profiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>

#include "core/file_lock.h"
#include "core/files.h"
#include "core/json_value.h"
#include "core/json_writer.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/strings.h"
#include "core/unicode_case.h"

namespace tavelund::auth {

namespace fs = std::filesystem;
using json::Kind;
using json::Value;

namespace {

constexpr std::string_view kFileName = "shared_teacher_profiles.json";
// A profile file is a few kilobytes; a far larger one is not ours to load into memory.
constexpr std::uintmax_t kMaxFileSize = 16u << 20;

// Every read-modify-write of the file, by any store in this process, one at a time; the lock
// file does the same between processes.
std::mutex& FileMutex() {
  static std::mutex mu;
  return mu;
}

Value Text(std::string_view text) {
  Value value;
  value.kind = Kind::kString;
  value.text = std::string(text);
  return value;
}

Value EmptyObject() {
  Value value;
  value.kind = Kind::kObject;
  return value;
}

// The member `key` of an object (the last one, as a map-based reader keeps), or null.
const Value* Get(const Value& object, std::string_view key) {
  if (object.kind != Kind::kObject) return nullptr;
  const Value* found = nullptr;
  for (const json::Member& member : object.members) {
    if (member.key == key) found = &member.value;
  }
  return found;
}

void Set(Value& object, std::string_view key, Value value) {
  std::erase_if(object.members, [&](const json::Member& m) { return m.key == key; });
  object.members.push_back({std::string(key), std::move(value)});
}

void Erase(Value& object, std::string_view key) {
  std::erase_if(object.members, [&](const json::Member& m) { return m.key == key; });
}

// A member's trimmed text; "" for a missing, non-text or blank member.
std::string TextOf(const Value& object, std::string_view key) {
  const Value* value = Get(object, key);
  if (!value || value->kind != Kind::kString) return {};
  return std::string(core::TrimSpace(value->text));
}

std::string FirstText(const Value& object, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    if (std::string text = TextOf(object, key); !text.empty()) return text;
  }
  return {};
}

// Objects with their members in ascending key order (the last of duplicate keys kept), at every
// depth, as the other programs write the file.
void SortMembers(Value& value) {
  for (Value& item : value.items) SortMembers(item);
  if (value.kind != Kind::kObject) return;
  std::vector<json::Member> sorted;
  for (json::Member& member : value.members) {
    std::erase_if(sorted, [&](const json::Member& m) { return m.key == member.key; });
    sorted.push_back(std::move(member));
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const json::Member& a, const json::Member& b) { return a.key < b.key; });
  for (json::Member& member : sorted) SortMembers(member.value);
  value.members = std::move(sorted);
}

struct StoreData {
  std::string last_active_email;
  Value profiles = EmptyObject();
};

// Why a file cannot be taken as the profiles file; "" when it can.
std::string_view DamageOf(const core::Result<Value>& root) {
  if (!root) return "not JSON";
  if (root->kind != Kind::kObject) return "not an object";
  if (const Value* profiles = Get(*root, "profiles"); profiles && profiles->kind != Kind::kObject) {
    return "profiles is not an object";
  }
  return {};
}

// Reads the file. A missing file is empty. A damaged one (a link, not JSON, a byte-order mark, a
// trailing comma, larger than any real profiles file) is moved aside when `may_move` (under the
// lock) and counts as empty: rewriting it in place would lose every profile in it. Anything but
// a regular file (a FIFO, a device) is never read, so it cannot block us.
core::Result<StoreData> ReadStore(const fs::path& path, bool may_move, core::SystemTime now) {
  StoreData data;
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  std::string damage;
  std::string text;
  if (!fd.valid()) {
    const int err = errno;
    if (err == ENOENT) return data;
    if (err != ELOOP) return core::PathError("open", path, err);
    damage = "a link";
  } else {
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return core::PathError("stat", path, errno);
    if (!S_ISREG(info.st_mode)) return data;
    text = TRY(core::ReadUpTo(fd.get(), kMaxFileSize, path));
    fd.Reset();
    if (text.size() > kMaxFileSize) {
      damage = "too large";
    } else {
      core::Result<Value> root = json::Parse(text);
      damage = DamageOf(root);
      if (damage.empty()) {
        if (const Value* last = Get(*root, "lastActiveEmail"); last && last->kind == Kind::kString) {
          data.last_active_email = last->text;
        }
        if (const Value* profiles = Get(*root, "profiles")) data.profiles = *profiles;
        return data;
      }
    }
  }
  if (may_move) {
    core::Result<fs::path> moved = core::MoveDamagedAside(path, now);
    if (!moved) {
      return core::Errorf("교사 프로필 파일이 손상되어 옮기려 했지만 실패했습니다: {}", moved.error());
    }
    core::Logf("damaged teacher profiles file ({}) moved to {}", damage, moved->string());
  }
  return StoreData{};
}

core::Error WriteStore(const fs::path& path, StoreData data, core::SystemTime now) {
  SortMembers(data.profiles);
  json::Writer writer(json::Style::kIndented);
  writer.BeginObject();
  writer.Key("lastActiveEmail");
  writer.String(data.last_active_email);
  writer.Key("profiles");
  writer.Document(data.profiles);
  writer.Key("updatedAt");
  writer.String(core::FormatRFC3339UTC(now));
  writer.EndObject();
  // Session tokens live here: readable by the teacher alone, and never half written.
  return core::WriteFileAtomic(path, writer.text(), 0600);
}

std::int64_t UnixSeconds(core::SystemTime time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

}  // namespace

fs::path SharedProfilesFilePath() {
  fs::path base = core::LocalAppDataDir();
  if (base.empty()) {
    std::error_code ec;
    base = fs::temp_directory_path(ec);
  }
  const fs::path dir = base / "Tavelund";
  (void)core::MakeDirs(dir, 0755);
  return dir / kFileName;
}

std::string ProfileKey(std::string_view email) {
  std::string key = core::ToLowerUnicode(core::TrimSpace(email));
  return key.empty() ? "default" : key;
}

SharedProfileStore::SharedProfileStore(fs::path path, Clock now,
                                       std::chrono::milliseconds lock_timeout)
    : path_(std::move(path)), now_(std::move(now)), lock_timeout_(lock_timeout) {}

core::Result<core::UniqueFd> SharedProfileStore::LockFile() const {
  return core::AcquireLockFile(core::LockFileOf(path_), lock_timeout_);
}

LoadedProfile SharedProfileStore::Load(std::string_view email) const {
  std::lock_guard lock(FileMutex());
  // Reading needs no lock (writers replace the file whole), but setting a damaged file aside
  // does; without the lock the file is read and left where it is.
  core::Result<core::UniqueFd> file_lock = LockFile();
  core::Result<StoreData> read = ReadStore(path_, file_lock.has_value(), now_());
  StoreData data = read ? *std::move(read) : StoreData{};
  LoadedProfile loaded{.session = std::nullopt, .last_active_email = data.last_active_email};
  std::string key = core::ToLowerUnicode(core::TrimSpace(email));
  if (key.empty()) key = core::ToLowerUnicode(core::TrimSpace(data.last_active_email));
  if (key.empty()) return loaded;
  const Value* profile = Get(data.profiles, key);
  if (!profile || profile->kind != Kind::kObject) return loaded;

  UserSession s;
  s.IsLoggedIn = true;
  s.Email = core::ToLowerUnicode(FirstText(*profile, {"userEmail", "email"}));
  if (s.Email.empty()) s.Email = key;
  s.Name = FirstText(*profile, {"userName", "name"});
  if (s.Name.empty()) s.Name = "선생님";
  s.Nickname = s.CreatorNickname = FirstText(*profile, {"creatorNickname", "nickname"});
  s.School = FirstText(*profile, {"userSchool", "school"});
  if (const Value* teacher = Get(*profile, "teacherProfile");
      teacher && teacher->kind == Kind::kObject) {
    s.Grade = TextOf(*teacher, "homeroomGrade");
    s.Subject = TextOf(*teacher, "subject");
  } else {
    s.Grade = TextOf(*profile, "grade");
    s.Subject = TextOf(*profile, "subject");
  }
  s.AvatarPreset = FirstText(*profile, {"avatarPreset"});
  if (s.AvatarPreset.empty()) s.AvatarPreset = "cat";
  s.Provider = FirstText(*profile, {"provider"});
  if (s.Provider.empty()) {
    const bool google = s.Email.ends_with("@gmail.com") || core::Contains(s.Email, "google");
    s.Provider = google ? "google" : "email";
  }
  s.Token = FirstText(*profile, {"accountSyncId", "token"});
  if (s.Token.empty()) s.Token = "tok_shared_" + std::to_string(UnixSeconds(now_()));
  s.UserID = FirstText(*profile, {"userId", "accountSyncId"});
  if (s.UserID.empty()) s.UserID = "user_" + s.Email;
  loaded.session = std::move(s);
  return loaded;
}

core::Error SharedProfileStore::Save(const UserSession& session) const {
  if (!session.IsLoggedIn) return {};
  std::lock_guard lock(FileMutex());
  core::UniqueFd file_lock = TRY(LockFile());
  StoreData data = TRY(ReadStore(path_, true, now_()));
  const std::string key = ProfileKey(session.Email);
  Value profile = EmptyObject();
  if (const Value* existing = Get(data.profiles, key); existing && existing->kind == Kind::kObject) {
    profile = *existing;
  }
  const core::SystemTime now = now_();
  Set(profile, "userName", Text(session.Name));
  Set(profile, "userSchool", Text(session.School));
  Set(profile, "userEmail", Text(session.Email));
  const std::string& nickname =
      session.CreatorNickname.empty() ? session.Nickname : session.CreatorNickname;
  if (!nickname.empty()) Set(profile, "creatorNickname", Text(nickname));
  Set(profile, "avatarPreset", Text(session.AvatarPreset));
  Set(profile, "provider", Text(session.Provider));
  if (!session.Token.empty()) Set(profile, "accountSyncId", Text(session.Token));
  // Without its own member a restored session would take the token (accountSyncId) as its user
  // id: a wrong id, and a secret where an id is expected.
  if (!session.UserID.empty()) Set(profile, "userId", Text(session.UserID));
  Value teacher = EmptyObject();
  if (const Value* existing = Get(profile, "teacherProfile");
      existing && existing->kind == Kind::kObject) {
    teacher = *existing;
  }
  if (!session.Grade.empty()) Set(teacher, "homeroomGrade", Text(session.Grade));
  if (!session.Subject.empty()) Set(teacher, "subject", Text(session.Subject));
  Set(profile, "teacherProfile", std::move(teacher));
  Set(profile, "updatedAt", Text(core::FormatRFC3339UTC(now)));
  Set(data.profiles, key, std::move(profile));
  if (key != "default") data.last_active_email = key;
  return WriteStore(path_, std::move(data), now);
}

core::Error SharedProfileStore::Clear(std::string_view email) const {
  std::lock_guard lock(FileMutex());
  core::UniqueFd file_lock = TRY(LockFile());
  StoreData data = TRY(ReadStore(path_, true, now_()));
  const std::string key = core::ToLowerUnicode(core::TrimSpace(email));
  if (key.empty() || key == "all") {
    const std::string last = core::ToLowerUnicode(core::TrimSpace(data.last_active_email));
    if (!last.empty()) Erase(data.profiles, last);
    Erase(data.profiles, "default");
    data.last_active_email.clear();
  } else {
    Erase(data.profiles, key);
    if (core::ToLowerUnicode(core::TrimSpace(data.last_active_email)) == key) {
      data.last_active_email.clear();
    }
  }
  return WriteStore(path_, std::move(data), now_());
}

}  // namespace tavelund::auth
