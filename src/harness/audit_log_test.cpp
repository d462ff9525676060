/*
 * Records events through the public functions and reads the files back, checking names, modes,
 * masking and the exact JSON text. ReadLines and AuditDir are the shared helpers: one splits a log
 * into lines and marks a torn end, the other works out the expected folder from LOCALAPPDATA
 * without asking the code under test. The tests rely on the audit log being switched on in the
 * policy, since a disabled log returns success and writes nothing.
 */
#include "harness/audit_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/time.h"
#include "harness/log_file.h"
#include "harness/refuse_nul.h"
#include "harness/secret_scanner.h"
#include "support/temp_home.h"
#include "support/error_matchers.h"

namespace tavelund::harness {
namespace {

// Splits on line feeds and marks a last line that lacks one: "a\nb" gives "a" and "b<no line
// feed>", so a cut-off record fails the comparisons below. A missing file gives no lines.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t nl = text.find('\n', begin);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(begin) + "<no line feed>");
      break;
    }
    lines.push_back(text.substr(begin, nl - begin));
    begin = nl + 1;
  }
  return lines;
}

// LOCALAPPDATA must be set, because a path cannot be built from the null that getenv returns
// otherwise.
std::filesystem::path AuditDir() {
  return std::filesystem::path(std::getenv("LOCALAPPDATA")) / "TavelundEditor" / "audit";
}

TEST(AuditLogTest, FolderUnderLocalAppData) {
  core::Result<std::filesystem::path> dir = GetAuditLogDir();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  EXPECT_EQ(*dir, AuditDir());
  EXPECT_TRUE(std::filesystem::is_directory(*dir));
  EXPECT_EQ(std::filesystem::status(*dir).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0755));
}

TEST(AuditLogTest, LogNames) {
  struct Case {
    std::string slug;
    std::string name;
  };
  // The name is the last part of the slug, split at both kinds of slash with trailing ones
  // dropped. An empty or "." result falls back, so "x/." becomes "global". ".." is kept as a name,
  // which gives the file "...jsonl" inside the folder, not a step up to its parent.
  const Case cases[] = {
      {"", "global"},   {".", "global"}, {"/", "global"},        {"math-quiz", "math-quiz"},
      {"a/b\\c", "c"},  {"a/b/", "b"},   {"C:\\proj\\x\\", "x"}, {"..", ".."},
      {"x/.", "global"}};
  for (const Case& c : cases) {
    EXPECT_EQ(LogName(c.slug, kGlobalAuditLog), c.name) << c.slug;
    // A different fallback is passed here to show that LogFileName uses its argument and not a
    // fixed "global".
    EXPECT_EQ(*LogFileName(c.slug, "default"), (c.name == "global" ? "default" : c.name) + ".jsonl")
        << c.slug;
  }
}

TEST(AuditLogTest, FolderIsReadableByOthersWhateverTheUmask) {
  // Under this umask a plain mkdir with 0755 would leave 0700. The old value is put back before
  // the first assertion, so a failure cannot leave it changed for later tests.
  const mode_t old_umask = ::umask(077);
  const core::Error err = RecordAuditEvent("quiz", "deploy", "d", true, "user");
  ::umask(old_umask);
  ASSERT_FALSE(err) << err.message();
  // The call creates both levels, so both need the mode; a closed parent would block access to the
  // audit folder as well.
  for (const auto& dir : {AuditDir(), AuditDir().parent_path()}) {
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u) << dir;
  }
}

TEST(AuditLogTest, DetectedSecretsAreMaskedWhateverTheCallerPassed) {
  const std::string key = "gh" + std::string("p_") + std::string(36, 'a');
  const std::string jwt = "eyJ" + std::string(12, 'b') + ".eyJ" + std::string(12, 'c') + "." +
                          std::string(12, 'd');
  ASSERT_FALSE(RecordAuditEvent("quiz", "command_eval", "cmd: git push " + key + " " + jwt + ", ok",
                                true, "agent"));
  const std::vector<std::string> lines = ReadLines(AuditDir() / "quiz.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  // Searches the raw line before parsing, because what counts is the bytes in the file.
  EXPECT_EQ(lines[0].find(key), std::string::npos);
  EXPECT_EQ(lines[0].find(jwt), std::string::npos);
  AuditEvent event;
  ASSERT_FALSE(json::Read(lines[0], event));
  const std::string k = MaskSecret(key);
  const std::string j = MaskSecret(jwt);
  // Each secret is masked where it stands, and one note per finding follows at the end in the same
  // order. The text around them, such as ", ok", stays as it was.
  EXPECT_EQ(event.Detail, "cmd: git push " + k + " " + j + ", ok [비밀 감지: " + k +
                              "] [비밀 감지: " + j + "]");
}

TEST(AuditLogTest, ASlugHoldingANulIsRefused) {
  // The explicit length is needed because the constructor would otherwise stop at the first NUL
  // and pass just "quiz". The 16 covers the 15 written characters and the literal's closing NUL.
  const core::Error err =
      RecordAuditEvent(std::string("quiz\0/../global", 16), "deploy", "d", true, "user");
  EXPECT_THAT(err, test_support::IsError(ErrNulInInput)) << err.message();
  // A slug cut at the NUL would have written quiz.jsonl, and its last path part would have chosen
  // global.jsonl; neither may appear.
  EXPECT_FALSE(std::filesystem::exists(AuditDir() / "quiz.jsonl"));
  EXPECT_FALSE(std::filesystem::exists(AuditDir() / "global.jsonl"));
}

TEST(AuditLogTest, AppendsOneCompactLinePerEvent) {
  ASSERT_TRUE(
      RecordAuditEvent(".", "command_eval", "cmd: a<b & c>d, decision: allowed=true", true, "agent")
          .ok());
  // The empty slug shares global.jsonl with "." above, so that file ends up with two lines. The
  // byte 0xff is not valid UTF-8 and must come out as the escape for U+FFFD.
  ASSERT_TRUE(RecordAuditEvent("", "link", "bad \xff byte", false, "user").ok());
  ASSERT_TRUE(RecordAuditEvent("projects/math-quiz", "deploy", "프로젝트 배포", true, "user").ok());

  const std::vector<std::string> global = ReadLines(AuditDir() / "global.jsonl");
  ASSERT_EQ(global.size(), 2u);
  const std::string prefix = R"({"timestamp":")";
  ASSERT_TRUE(global[0].starts_with(prefix));
  // The timestamp differs on each run, so it is cut out at its closing quote and checked by
  // itself; the rest of the line can then be compared exactly.
  const std::size_t stamp_end = global[0].find('"', prefix.size());
  const std::string stamp = global[0].substr(prefix.size(), stamp_end - prefix.size());
  EXPECT_TRUE(core::ParseRFC3339(stamp).has_value()) << stamp;
  EXPECT_EQ(stamp.find('.'), std::string::npos) << "whole seconds";
  EXPECT_EQ(global[0].substr(stamp_end),
            R"(","slug":"global","eventType":"command_eval",)"
            R"("detail":"cmd: a\u003cb \u0026 c\u003ed, decision: allowed=true",)"
            R"("allowed":true,"actor":"agent"})");
  EXPECT_TRUE(global[1].ends_with(
      R"x("slug":"global","eventType":"link","detail":"bad \ufffd byte","allowed":false,"actor":"user"})x"));

  const std::vector<std::string> project = ReadLines(AuditDir() / "math-quiz.jsonl");
  ASSERT_EQ(project.size(), 1u);
  EXPECT_NE(project[0].find(R"("slug":"math-quiz")"), std::string::npos);
  // The file is opened with 0644 filtered by the umask, so this expects a usual one such as 022;
  // 077 would give 0600.
  EXPECT_EQ(std::filesystem::status(AuditDir() / "math-quiz.jsonl").permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms(0644));
}

TEST(AuditLogTest, ConcurrentWritersLeaveCompleteLines) {
  constexpr int kThreads = 2;
  constexpr int kEach = 200;
  const std::string detail(3000, 'x');  // long lines interleave easily when writes are split
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread adds its own digit after the 3000 letters. Both use the slug "shared", so they
    // compete for one file.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        EXPECT_TRUE(
            RecordAuditEvent("shared", "command_eval", detail + std::to_string(t), true, "agent")
                .ok());
      }
    });
  }
  // Both threads must be finished before the file is read, or the count could come up short.
  for (std::thread& thread : threads) thread.join();
  const std::vector<std::string> lines = ReadLines(AuditDir() / "shared.jsonl");
  // Two threads with 200 events each make 400 lines; a lost or merged record changes the count,
  // and the loop below finds mixed beginnings or ends.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEach));
  for (const std::string& line : lines) {
    ASSERT_TRUE(line.starts_with(R"({"timestamp":")")) << line.substr(0, 80);
    ASSERT_TRUE(line.ends_with(R"(","allowed":true,"actor":"agent"})")) << line.substr(0, 80);
  }
}

TEST(AuditLogTest, FolderFailureIsWrapped) {
  // A file where the folder should be.
  const std::filesystem::path base = tavelund::test_support::TestHome() / "blocked";
  // With a plain file as the base, no folder can be created below it, so GetAuditLogDir fails and
  // the message must carry the prefix that RecordAuditEvent adds.
  std::ofstream(base) << "not a folder";
  setenv("LOCALAPPDATA", base.c_str(), 1);
  const core::Error err = RecordAuditEvent("x", "deploy", "d", true, "user");
  ASSERT_FALSE(err.ok());
  EXPECT_TRUE(err.message().starts_with("감사 로그 디렉터리 접근 실패: ")) << err.message();
}

}  // namespace
}  // namespace tavelund::harness
