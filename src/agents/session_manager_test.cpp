/*
 * Drives a session manager on real files under the test home and checks both the raw text on disk
 * and the history read back. Where the subject is what an append writes, the tests go through
 * AppendMessage; where it is how the loader copes with odd lines, they write the file by hand
 * first. A loaded history has three layers, a result around an optional around a vector, so the
 * tests check the outer ones before they index a message. An error object is true when something
 * failed, which is why success is asserted with ASSERT_FALSE.
 */
#include "agents/session_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "core/files.h"
#include "harness/refuse_nul.h"
#include "harness/secret_scanner.h"
#include "support/temp_home.h"
#include "support/error_matchers.h"

namespace tavelund::agents {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::filesystem::path Dir() { return tavelund::test_support::TestHome() / "sessions"; }

// Creates the folder first, because an append creates the file but not the folder it sits in. The
// manager holds a mutex and cannot be moved; returning it works because the object is built
// directly in the caller's variable.
SessionManager MakeManager() {
  std::filesystem::create_directories(Dir());
  return SessionManager(Dir());
}

// A failed read gives an empty string, so a caller cannot tell it from an empty file.
std::string ReadFile(const std::filesystem::path& path) {
  core::Result<std::string> text = core::ReadWholeFile(path);
  return text ? *text : std::string();
}

// A key the scanner's AI-key rule finds, built at run time so no secret sits in the source.
std::string FakeKey() { return "sk-" + std::string("ant-") + "abcdefghijklmnopqrstuvwx0123"; }

TEST(DefaultSessionsDirTest, UnderLocalAppData) {
  core::Result<std::filesystem::path> dir = DefaultSessionsDir();
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_EQ(*dir, tavelund::test_support::TestHome() / "TavelundEditor" / "sessions");
  EXPECT_TRUE(std::filesystem::is_directory(*dir));
}

TEST(SessionManagerTest, AppendsOneLinePerMessageAndReadsThemBack) {
  SessionManager sessions = MakeManager();
  ASSERT_FALSE(sessions.AppendMessage("quiz", {.ID = "user-1", .Slug = "quiz", .Sender = "user",
                                               .Content = "안녕", .Timestamp = "T1"}));
  ASSERT_FALSE(sessions.AppendMessage("quiz", {.ID = "agent-2", .Slug = "quiz", .Sender = "agent",
                                               .Content = "네"}));
  // The raw file is compared before loading, so the field order, the name ending and the closing
  // newline are checked apart from the reader.
  const std::string text = ReadFile(Dir() / "quiz.jsonl");
  EXPECT_THAT(text, ::testing::StartsWith(
                        R"({"id":"user-1","slug":"quiz","sender":"user","content":"안녕","timestamp":"T1"})"
                        "\n"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  struct stat info {};
  ASSERT_EQ(::stat((Dir() / "quiz.jsonl").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);

  auto history = sessions.LoadHistory("quiz");
  ASSERT_TRUE(history);
  ASSERT_TRUE(history->has_value());
  ASSERT_EQ((*history)->size(), 2u);
  EXPECT_EQ((**history)[1].Content, "네");
  EXPECT_FALSE((**history)[1].Timestamp.empty());  // stamped on append
}

TEST(SessionManagerTest, ASecretIsMaskedAndNoted) {
  SessionManager sessions = MakeManager();
  const std::string key = FakeKey();
  const std::string masked = harness::MaskSecret(key);
  ASSERT_FALSE(sessions.AppendMessage("quiz", {.ID = "user-1", .Sender = "user",
                                               .Content = "내 키는 " + key + " 입니다"}));
  const std::string text = ReadFile(Dir() / "quiz.jsonl");
  // The file itself is searched for the key, since masking done while loading would hide a key
  // left on disk.
  EXPECT_THAT(text, Not(HasSubstr(key)));
  auto history = sessions.LoadHistory("quiz");
  ASSERT_TRUE(history && history->has_value());
  EXPECT_EQ((**history)[0].Content,
            "내 키는 " + masked + " 입니다 [비밀 감지: " + masked + "]");
}

// The text holds key, cloud, key, but the notes come out as key, key, cloud. Masked values stay
// where the secrets stood, while the notes follow the order of the scanner's findings, and a
// secret that occurs twice is noted twice.
TEST(SessionManagerTest, SeveralSecretsGetOneNoteEachInScannerOrder) {
  SessionManager sessions = MakeManager();
  const std::string key = FakeKey();
  const std::string cloud = "AKIA" + std::string("ABCDEFGHIJKLMNOP");
  ASSERT_FALSE(sessions.AppendMessage("quiz", {.ID = "user-1", .Content = "a " + key + "\nb " +
                                                                            cloud + " " + key}));
  auto history = sessions.LoadHistory("quiz");
  ASSERT_TRUE(history && history->has_value());
  const std::string k = harness::MaskSecret(key);
  const std::string c = harness::MaskSecret(cloud);
  EXPECT_EQ((**history)[0].Content, "a " + k + "\nb " + c + " " + k + " [비밀 감지: " + k +
                                        "] [비밀 감지: " + k + "] [비밀 감지: " + c + "]");
}

TEST(SessionManagerTest, ASecretInAProposedCommandIsMaskedToo) {
  SessionManager sessions = MakeManager();
  const std::string key = FakeKey();
  ChatMessage message{.ID = "agent-1", .Sender = "agent", .Content = "run it"};
  message.Proposal = CommandProposal{.Command = "export KEY=" + key};
  // The decision carries its own copy of the command, so masking the proposal's copy alone would
  // still write the key to the line.
  message.Proposal->Decision.Command = "export KEY=" + key;
  ASSERT_FALSE(sessions.AppendMessage("quiz", message));
  EXPECT_THAT(ReadFile(Dir() / "quiz.jsonl"), Not(HasSubstr(key)));
}

// The slug "../projects/quiz" ends up as quiz.jsonl inside the sessions folder. The later load
// with plain "quiz" finds the same message, so both spellings share one history.
TEST(SessionManagerTest, ASlugWithAFolderPartUsesItsLastElement) {
  SessionManager sessions = MakeManager();
  ASSERT_FALSE(sessions.AppendMessage("../projects/quiz", {.ID = "user-1", .Content = "x"}));
  EXPECT_TRUE(std::filesystem::exists(Dir() / "quiz.jsonl"));
  EXPECT_FALSE(std::filesystem::exists(Dir().parent_path() / "projects"));
  auto history = sessions.LoadHistory("quiz");
  ASSERT_TRUE(history && history->has_value());
  EXPECT_EQ((*history)->size(), 1u);
}

TEST(SessionManagerTest, AMissingFileIsAnEmptyListAndAnUnusableOneIsNoList) {
  SessionManager sessions = MakeManager();
  auto missing = sessions.LoadHistory("never");
  ASSERT_TRUE(missing);
  ASSERT_TRUE(missing->has_value());
  // Writing the optional as JSON tells the two outcomes apart: an empty list gives "[]" and an
  // absent one gives "null".
  EXPECT_EQ(json::Write(*missing), "[]");

  // Three ways for a line to be unusable: it is empty, it is not JSON, or it is valid JSON of the
  // wrong shape, here an array in place of an object.
  ASSERT_FALSE(core::WriteWholeFile(Dir() / "junk.jsonl", "\nnot json\n[1,2]\n"));
  auto junk = sessions.LoadHistory("junk");
  ASSERT_TRUE(junk);
  EXPECT_EQ(json::Write(*junk), "null");
}

TEST(SessionManagerTest, BadLinesAreSkippedAndLinesOfAnyLengthAreRead) {
  SessionManager sessions = MakeManager();
  const std::string good1 = R"({"id":"a","content":"1"})";
  const std::string good2 = R"({"id":"b","content":"2","extra":true})";
  // Well past any line buffer a reader might use (64 KiB is a common one).
  const std::string long_content(200 * 1024, 'x');
  const std::string overlong = R"({"id":"c","content":")" + long_content + R"("})";
  const std::string after = R"({"id":"d","content":"4"})";
  // Four good lines are mixed with a broken one and an empty one. The second good line also has an
  // unknown field and ends in CR LF, neither of which may cost the message. The append below adds
  // a fifth, so the loader must return a, b, c, d, e in that order.
  const std::string file =
      good1 + "\n{broken\n\n" + good2 + "\r\n" + overlong + "\n" + after + "\n";
  ASSERT_FALSE(core::WriteWholeFile(Dir() / "mixed.jsonl", file));
  ASSERT_FALSE(sessions.AppendMessage("mixed", {.ID = "e", .Content = "5"}));
  auto history = sessions.LoadHistory("mixed");
  ASSERT_TRUE(history && history->has_value());
  ASSERT_EQ((*history)->size(), 5u);
  EXPECT_EQ((**history)[0].ID, "a");
  EXPECT_EQ((**history)[1].ID, "b");
  EXPECT_EQ((**history)[2].ID, "c");
  EXPECT_EQ((**history)[2].Content, long_content);
  EXPECT_EQ((**history)[3].ID, "d");
  EXPECT_EQ((**history)[4].ID, "e");
}

TEST(SessionManagerTest, ASlugHoldingANulIsRefused) {
  SessionManager sessions = MakeManager();
  // The length is given because a string built from the bare literal would stop at the NUL: 4
  // characters, the NUL and 5 more make 10.
  const std::string slug("quiz\0other", 10);
  core::Error err = sessions.AppendMessage(slug, {.ID = "user-1", .Content = "x"});
  EXPECT_THAT(err, test_support::IsError(harness::ErrNulInInput)) << err.message();
  // A slug cut off at the NUL would have created quiz.jsonl, so its absence shows that the whole
  // slug was refused.
  EXPECT_FALSE(std::filesystem::exists(Dir() / "quiz.jsonl"));
  auto history = sessions.LoadHistory(slug);
  ASSERT_FALSE(history);
  EXPECT_THAT(history.error(), test_support::IsError(harness::ErrNulInInput));
}

TEST(DefaultSessionsDirTest, IsReadableByOthersWhateverTheUmask) {
  // Under this umask a plain mkdir would leave 0700. The old value is put back before the
  // assertions, since a failing one leaves the test early and the umask belongs to the whole
  // process.
  const mode_t old_umask = ::umask(077);
  core::Result<std::filesystem::path> dir = DefaultSessionsDir();
  ::umask(old_umask);
  ASSERT_TRUE(dir) << dir.error().message();
  struct stat info {};
  ASSERT_EQ(::stat(dir->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

// Four threads append 50 messages each through one shared manager, so 200 must come back. A torn
// or mixed line would fail to decode and be skipped, and a failed append would be missing, so
// either one shows as a lower count.
TEST(SessionManagerTest, ConcurrentAppendsNeverInterleave) {
  SessionManager sessions = MakeManager();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&sessions, t] {
      for (int i = 0; i < 50; ++i) {
        (void)sessions.AppendMessage("busy", {.ID = "user-" + std::to_string(t * 100 + i),
                                              .Content = std::string(2000, 'a' + t)});
      }
    });
  }
  for (auto& thread : threads) thread.join();
  auto history = sessions.LoadHistory("busy");
  ASSERT_TRUE(history && history->has_value());
  EXPECT_EQ((*history)->size(), 200u);
}

TEST(SessionManagerTest, AnAppendFailureIsReturned) {
  // The constructor stores the path without touching the disk, so the missing folder first shows
  // when the append opens its file.
  SessionManager sessions(tavelund::test_support::TestHome() / "no" / "such" / "folder");
  core::Error err = sessions.AppendMessage("quiz", {.ID = "user-1", .Content = "x"});
  ASSERT_TRUE(err);
  EXPECT_THAT(err.message(), ::testing::StartsWith("open "));
}

}  // namespace
}  // namespace tavelund::agents
