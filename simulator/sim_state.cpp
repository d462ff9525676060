/*
 * Builds the state the simulator starts from and the signed manifest of its release. SeedState
 * empties the state, fills in the fixed accounts and apps, describes the release and finally calls
 * SignRelease, which hashes the installer, signs a canonical subset of the fields and stores the
 * finished manifest text. None of these functions locks SimState::mu, so a caller that shares the
 * state with other threads must hold it.
 */
#include "simulator/sim_state.h"

#include "core/base64.h"
#include "core/json_writer.h"
#include "core/time.h"

namespace tavelund::sim {

namespace {

// Produces the exact bytes that are signed. Member order and writer style are part of them, so any
// change here invalidates the signature for a client that rebuilds the old form. A null pointer in
// the table stands for the constant schema version "1".
std::string CanonicalSigningBytes(const Release& r, const std::string& sha256) {
  json::Writer w;
  w.BeginObject();
  const std::pair<const char*, const std::string*> members[] = {
      {"schemaVersion", nullptr},        {"version", &r.version},   {"minSecureVersion", &r.min_secure_version},
      {"channel", &r.channel},           {"platform", &r.platform}, {"sha256", &sha256},
      {"keyId", &r.key_id},              {"publishedAt", &r.published_at}};
  for (const auto& [key, value] : members) {
    w.Key(key);
    w.String(value != nullptr ? std::string_view(*value) : std::string_view("1"));
  }
  w.EndObject();
  return w.Take();
}

}  // namespace

// Must run again after any change to a release field or the installer, since manifest_json is a
// stored copy. The signature covers the canonical bytes and not this indented text, so packageUrl,
// size and releaseNotes lie outside it, while the hash ties it to the installer.
void SignRelease(Release& r, const SigningKey& key) {
  const std::string sha256 = "sha256:" + Sha256Hex(r.installer);
  const std::string signature = core::Base64Encode(key.Sign(CanonicalSigningBytes(r, sha256)));
  json::Writer w(json::Style::kIndented);
  w.BeginObject();
  w.Key("schemaVersion");
  w.String("1");
  w.Key("version");
  w.String(r.version);
  w.Key("minSecureVersion");
  w.String(r.min_secure_version);
  w.Key("channel");
  w.String(r.channel);
  w.Key("platform");
  w.String(r.platform);
  w.Key("sha256");
  w.String(sha256);
  w.Key("keyId");
  w.String(r.key_id);
  w.Key("signature");
  w.String(signature);
  w.Key("publishedAt");
  w.String(r.published_at);
  w.Key("packageUrl");
  w.String("https://releases.velmora.test/downloads/" + r.file_name);
  w.Key("size");
  w.Int(static_cast<std::int64_t>(r.installer.size()));
  w.Key("releaseNotes");
  w.String(r.release_notes);
  w.EndObject();
  r.manifest_json = w.Take();
}

// Clears member by member, because the mutex inside SimState makes it impossible to assign a new
// object. A member added to SimState needs a line here too, or its value survives a reset.
void SeedState(SimState& s, const SimIdentity& identity, const std::string& release_version) {
  s.accounts.clear();
  s.codes.clear();
  s.native_sessions.clear();
  s.platform_sessions.clear();
  s.device_tokens.clear();
  s.apps.clear();
  s.revisions.clear();
  s.artifacts.clear();
  s.nonces.clear();
  s.submissions.clear();
  s.submission_order.clear();
  s.faults.Clear();
  s.webhook_deliveries.clear();
  s.webhook_answers.clear();
  s.authorize_outcome = AuthorizeOutcome::kApprove;
  s.sign_in_account = 42;
  // Lies above the seeded app ids 101, 102 and 201, so ids counted up from here can't collide with
  // them.
  s.next_app_id = 1000;

  s.accounts[42] = {.id = 42, .email = "kim.teacher@school.test", .display_name = "김하늘",
                    .school_name = "타벨룬드초등학교", .creator_nickname = "하늘쌤",
                    .avatar_preset = "sprout", .role = "teacher"};
  s.accounts[43] = {.id = 43, .email = "lee.teacher@school.test", .display_name = "이바다",
                    .school_name = "오스카로중학교", .creator_nickname = "바다쌤",
                    .avatar_preset = "wave", .role = "teacher"};
  s.apps[101] = {.id = 101, .account_id = 42, .title = "우리 반 퀴즈", .slug = "class-quiz"};
  s.apps[102] = {.id = 102, .account_id = 42, .title = "받아쓰기 연습", .slug = "dictation"};
  s.apps[201] = {.id = 201, .account_id = 43, .title = "과학 실험 기록", .slug = "science-log"};

  Release& r = s.release;
  r.version = release_version;
  r.min_secure_version = "0.1.0";
  r.channel = "buildtest";
  r.platform = "linux/amd64";
  r.key_id = identity.release_key_id;
  r.published_at = core::FormatRFC3339UTC(Clock::now());
  r.release_notes = "플랫폼 시뮬레이터가 내놓은 시험용 릴리스입니다.";
  r.file_name = "tavelund-editor-test-" + release_version + "-installer.sh";
  // The version is part of the script, so releases with different versions also differ in hash.
  r.installer = "#!/bin/sh\n# Tavelund platform simulator: test installer " + release_version +
                "\nexit 0\n";
  // Comes last because it reads the fields and installer bytes set above.
  SignRelease(r, identity.release_key);
}

// Relies on revisions being stored oldest first. The pointer refers into the vector, so it becomes
// invalid when a revision is appended or the state is reseeded; use it under the same lock.
const Revision* LatestRevision(const SimState& s, std::int64_t app_id) {
  auto it = s.revisions.find(app_id);
  if (it == s.revisions.end() || it->second.empty()) return nullptr;
  return &it->second.back();
}

}  // namespace tavelund::sim
