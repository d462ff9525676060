/*
 * Checks loading and saving of the stored project list against real files. Two tests write chosen
 * text straight to the file and look at what LoadProjects makes of it. The third forks a child
 * that keeps saving two lists in turn, kills it, and compares the bytes left on disk with both; a
 * pipe tells the parent how many saves have finished.
 */
#include "workspace/project_list_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "core/files.h"
#include "support/temp_home.h"

namespace tavelund::workspace {
namespace {

namespace fs = std::filesystem;

TEST(ProjectListFileTest, BlankEmptyAndNullReadAsEmptyList) {
  const fs::path file = test_support::TestHome() / "projects.json";
  // The first four are settled by trimming alone; "null" is the one that reaches the JSON reader.
  for (const char* text : {"", "  \n", "[]", " [] ", "null"}) {
    ASSERT_FALSE(core::WriteWholeFile(file, text));
    auto projects = LoadProjects(file);
    ASSERT_TRUE(projects) << text;
    EXPECT_TRUE(projects->empty()) << text;
  }
}

TEST(ProjectListFileTest, UnknownKeysAreIgnoredAndWrongShapesFail) {
  const fs::path file = test_support::TestHome() / "projects.json";
  ASSERT_FALSE(core::WriteWholeFile(file, R"([{"slug":"a","extra":1}])"));
  EXPECT_EQ(LoadProjects(file)->at(0).Slug, "a");
  ASSERT_FALSE(core::WriteWholeFile(file, R"({"slug":"a"})"));
  EXPECT_EQ(LoadProjects(file).error().message(),
            "projects.json 파싱 실패: json: cannot unmarshal object into value of type slice");
}

// A writer killed at any moment of a save must leave the previous list or the new one.
TEST(ProjectListFileTest, KilledSaveLeavesTheOldOrTheNewList) {
  const fs::path file = test_support::TestHome() / "projects.json";
  std::vector<Project> lists[2];
  for (int i = 0; i < 200; ++i) {
    // Every entry differs between the lists, so a file mixing both matches neither text.
    lists[0].push_back({.Name = "첫째 " + std::to_string(i), .Slug = "a" + std::to_string(i)});
    lists[1].push_back({.Name = "둘째 " + std::to_string(i), .Slug = "b" + std::to_string(i)});
  }
  const std::string texts[2] = {json::Write(lists[0], json::Style::kIndented),
                                json::Write(lists[1], json::Style::kIndented)};
  ASSERT_FALSE(SaveProjects(file, lists[0]));
  // The fixed seed repeats the save counts from run to run; where the kill lands still depends on
  // timing.
  std::mt19937 random(12345);
  for (int round = 0; round < 150; ++round) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      ::close(progress[0]);
      // Starting at 1 makes the first save replace lists[0] with lists[1]. The loop has no end:
      // the child leaves by _exit or the kill, never returning into the test runner.
      for (int i = 1;; ++i) {
        if (SaveProjects(file, lists[i % 2])) ::_exit(3);
        if (::write(progress[1], "x", 1) != 1) ::_exit(4);
      }
    }
    ::close(progress[1]);
    // Let a random number of saves complete, then kill the writer somewhere inside the next one.
    const int saves = std::uniform_int_distribution<int>(0, 4)(random);
    char byte;
    // Also stops if the child dies early: the parent closed its own write end, so read returns 0
    // instead of blocking.
    for (int i = 0; i < saves && ::read(progress[0], &byte, 1) == 1; ++i) {
    }
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ::close(progress[0]);
    // Exit codes 3 and 4 mean a failed save or pipe write, not a kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";

    const std::string text = core::ReadWholeFile(file).value();
    ASSERT_TRUE(text == texts[0] || text == texts[1]) << "round " << round << ": " << text.substr(0, 80);
    ASSERT_TRUE(LoadProjects(file));
  }
}

}  // namespace
}  // namespace tavelund::workspace
