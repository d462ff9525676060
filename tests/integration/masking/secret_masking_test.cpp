// Secrets typed into the terminal, approved as commands, or sent and answered in a chat never
// reach any file the editor writes in clear: every file under the test's home is read back and
// searched for each raw secret.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agents/testing/fake_agents.h"
#include "core/files.h"
#include "kernel/registry.h"
#include "modules/agent/agent_module.h"
#include "modules/workspace/workspace_module.h"
#include "support/temp_home.h"

namespace tavelund {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Secret {
  std::string kind;
  std::string raw;        // must appear in no file
  std::string in_text;    // how it is written in a command or a reply
};

// Built from pieces, so this source file itself is not a finding of the scanner.
std::vector<Secret> Secrets() {
  const std::string gitlab = std::string("glpat-") + "Zq8wE3rT6yU1iO4pA7sD";
  const std::string aws_secret = std::string("kT9mX2vB7nQ4wE8rY1uI") + "5oP3aS6dF0gH2jK4lZ7x";
  return {
      {"device token", std::string("tvt_") + "Hk3Lm9Qp2Rs8Tv4Wx6Yz1Ab5Cd7Ef0Gh", ""},
      {"password in a URL", gitlab, "https://teacher:" + gitlab + "@gitlab.example.com/class/quiz.git"},
      {"attached command-line password", std::string("Sch00l") + "Pass!", ""},
      {"password option", std::string("Lun") + "chMenu2026", ""},
      {"AWS secret access key", aws_secret, ""},
      {"Google API key", std::string("AIza") + "SyD4f7G2h9J3k8L1m6N0p5Q2r7S4t9U1v3W", ""},
      {"Slack token", std::string("xoxb-") + "482910375618-Zx4Cv8Bn2Mq6", ""},
      {"OpenAI key", std::string("sk-") + "proj" + "Abc123Def456Ghi789Jkl0", ""},
      {"AWS access key id", std::string("AKIA") + "QWERTYUIOPASDFGH", ""},
  };
}

std::string Written(const Secret& s) {
  if (!s.in_text.empty()) return s.in_text;
  if (s.kind == "attached command-line password") return "mysql -u teacher -p" + s.raw + " school";
  if (s.kind == "password option") return "pg_dump --password=" + s.raw + " lunch";
  if (s.kind == "AWS secret access key") return "AWS_SECRET_ACCESS_KEY=" + s.raw;
  return "KEY=" + s.raw;
}

const std::string kKeyBody = std::string("MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcw") + "ggSjAgEAAoIBAQC7";

class SecretMaskingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = test_support::TestHome();
    projects_ = std::make_shared<workspace::ProjectRegistry>(
        home_ / "TavelundEditor" / "projects.json", home_ / "TavelundProjects",
        [](const std::string&, const std::string&, const std::string&, const std::string&) {
          return core::Error();
        });
    auto agent = modules::agent::NewModule({.projects = projects_, .broker = {.local_time_limit = 20s}});
    ASSERT_TRUE(agent) << agent.error().message();
    ASSERT_FALSE(kernel_.Register(*agent));
    ASSERT_FALSE(kernel_.Register(std::make_shared<modules::workspace::Module>(projects_)));
  }

  core::Partial<std::string> Call(std::string_view module, std::string_view operation, const std::string& payload) {
    return kernel_.Invoke(core::Context::Background(), module, operation, payload);
  }

  // Every regular file below the home folder, the fake agent's own script aside.
  std::vector<fs::path> WrittenFiles(const fs::path& skip) {
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(home_); it != fs::recursive_directory_iterator(); ++it) {
      if (it->path() == skip) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file()) files.push_back(it->path());
    }
    return files;
  }

  fs::path home_;
  std::shared_ptr<workspace::ProjectRegistry> projects_;
  kernel::ModuleRegistry kernel_;
};

std::string JsonString(std::string_view text) { return json::Write(std::string(text)); }

TEST_F(SecretMaskingTest, NoFileTheEditorWritesHoldsARawSecret) {
  const std::vector<Secret> secrets = Secrets();
  const std::string pem_header = "-----BEGIN RSA PRIVATE KEY-----";
  const std::string pem = pem_header + "\n" + kKeyBody + "\n-----END RSA PRIVATE KEY-----";
  std::string commands;  // every secret as a command or assignment, one line
  for (const Secret& s : secrets) commands += "echo " + Written(s) + " ; ";

  // A command the teacher types, in the terminal.
  fs::create_directories(home_ / "work");
  (void)Call("workspace", "runTerminal",
             R"({"command":)" + JsonString(commands) + R"(,"cwd":)" + JsonString((home_ / "work").string()) + "}");

  // Commands the teacher approves and refuses, one secret each so each is judged on its own.
  for (const Secret& s : secrets) {
    for (const char* approved : {"true", "false"}) {
      (void)Call("agent", "approveCommand",
                 R"({"slug":"quiz","command":)" + JsonString("echo " + Written(s)) + R"(,"approved":)" + approved + "}");
    }
  }

  // A chat: the prompt carries secrets, and the agent's reply carries them, a key block and a
  // proposed command holding them.
  const fs::path bin = home_ / "bin";
  agents::fakes::FakeAgentPath fake(bin);
  fake.Add("claude", "cat <<'REPLY'\n설정을 확인했습니다.\n" + pem + "\n" + commands + "\n```bash\n" + commands +
                         "\n```\nREPLY\n");
  auto chat = Call("agent", "sendMessage",
                   R"({"slug":"quiz","agentId":"claude","prompt":)" + JsonString("이 값들을 써 줘: " + commands) + "}");
  ASSERT_FALSE(chat.error) << chat.error.message();

  const std::vector<fs::path> files = WrittenFiles(bin);
  std::string audit;
  std::string history;
  for (const fs::path& file : files) {
    const std::string content = core::ReadWholeFile(file).value_or("");
    for (const Secret& s : secrets) {
      EXPECT_EQ(content.find(s.raw), std::string::npos) << s.kind << " in clear in " << file;
    }
    EXPECT_EQ(content.find(kKeyBody.substr(0, 24)), std::string::npos) << "key block in clear in " << file;
    if (file.parent_path().filename() == "audit") audit += content;
    if (file.parent_path().filename() == "sessions") history += content;
  }
  // The search above covered the files that matter: both were written, and with notes.
  EXPECT_THAT(audit, ::testing::HasSubstr("command_approval"));
  EXPECT_THAT(audit, ::testing::HasSubstr("[비밀 감지: "));
  EXPECT_THAT(history, ::testing::HasSubstr("설정을 확인했습니다."));
  EXPECT_THAT(history, ::testing::HasSubstr("https://teacher:***@gitlab.example.com"));
}

}  // namespace
}  // namespace tavelund
