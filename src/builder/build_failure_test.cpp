/*
 * Pins down how a failed build is explained: trimming the output, spotting the missing program,
 * wording the advice, and carrying the detail through wrapped errors. The first three are checked
 * on plain strings, with no shell run.
 */
#include "builder/build_failure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "builder/errors.h"
#include "support/error_matchers.h"

namespace tavelund::builder {
namespace {

TEST(BuildFailureTest, LastLinesKeepsTheEndOfTheOutput) {
  EXPECT_EQ(LastLines("", 3), "");
  EXPECT_EQ(LastLines("one\ntwo\n", 3), "one\ntwo");
  EXPECT_EQ(LastLines("1\n2\n3\n4\n5\n\n", 2), "4\n5");
  EXPECT_EQ(LastLines("a\r\nb\r\n", 1), "b");
  std::string long_output;
  for (int i = 1; i <= 30; ++i) long_output += "line " + std::to_string(i) + "\n";
  const std::string tail = LastLines(long_output);
  EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 19);
  EXPECT_TRUE(tail.starts_with("line 11\n")) << tail;
  EXPECT_TRUE(tail.ends_with("line 30")) << tail;
}

TEST(BuildFailureTest, ShellComplaintsNameTheMissingProgram) {
  struct Case {
    std::string_view output;
    std::optional<std::string> program;
  };
  // The name is what follows the last ": " before the marker, so "/bin/sh: 1: pnpm: not found"
  // gives "pnpm". The two compiler-style messages contain "not found" but no colon directly before
  // it, so they must give nothing.
  const Case cases[] = {
      {"/bin/sh: 1: pnpm: not found\n", "pnpm"},
      {"> x@0.1.0 build\n> vite build\n\nsh: 1: vite: not found\nnpm ERR! code 127\n", "vite"},
      {"sh: line 1: go: command not found\n", "go"},
      {"error: file not found in dist\n", std::nullopt},
      {"Module not found: Error: can't resolve './x'\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramNotFoundIn(c.output), c.program) << c.output;
}

TEST(BuildFailureTest, ExplanationsNameTheWayToInstall) {
  // The particle after the command differs by program, 로 here and 으로 for npm, so whole sentences
  // are compared.
  EXPECT_EQ(MissingProgramExplanation("go"),
            "Go가 설치되어 있지 않습니다. `sudo apt install golang-go`로 설치할 수 있습니다");
  EXPECT_EQ(MissingProgramExplanation("npm"),
            "npm이 설치되어 있지 않습니다. `sudo apt install npm`으로 설치할 수 있습니다");
  EXPECT_EQ(MissingProgramExplanation("pnpm"),
            "pnpm이 설치되어 있지 않습니다. `sudo npm install -g pnpm`으로 설치할 수 있습니다");
  EXPECT_THAT(MissingProgramExplanation("node"), ::testing::HasSubstr("`sudo apt install nodejs`"));
  EXPECT_THAT(MissingProgramExplanation("vite"), ::testing::HasSubstr("'vite' 명령을 찾을 수 없습니다"));
}

TEST(BuildFailureTest, TheFailureTravelsThroughWrapping) {
  const core::Error run = core::Error::New("exit status 127");
  // Both the sentinel and the run's error are passed as causes, and each must still be found by
  // identity after another layer of wrapping.
  const core::Error failure = FailureError(
      "exit status 127", {.code = std::string(kFailureMissingProgram), .program = "go"},
      {ErrMissingProgram, run});
  const core::Error wrapped = core::Errorf("배포 전 자동 빌드 실패: {}", failure);
  ASSERT_NE(FailureOf(wrapped), nullptr);
  EXPECT_EQ(FailureOf(wrapped)->program, "go");
  EXPECT_THAT(wrapped, test_support::IsError(ErrMissingProgram));
  EXPECT_THAT(wrapped, test_support::IsError(run));
  EXPECT_EQ(FailureOf(run), nullptr);
}

}  // namespace
}  // namespace tavelund::builder
