/*
 * Pins down the string checks that stand between a caller's text and the git push command line.
 * PushBranch applies them in turn: IsProtectedBranch to the name as given, CheckBranchName to its
 * short form, then CheckRemoteName to the remote. The cases need no repository, since the calls
 * get nothing but text.
 */
#include "git/names.h"

#include <gtest/gtest.h>

#include "git/errors.h"
#include "support/error_matchers.h"

namespace tavelund::git {
namespace {

using test_support::IsError;
using test_support::IsOk;

TEST(GitNamesTest, ProtectedBranchesInAnyCaseAndSpelling) {
  // The doubled refs/heads/refs/heads/main counts as protected, so taking the prefix off just once
  // would fail here.
  for (std::string_view name : {"main", "Main", "MASTER", "refs/heads/main", "refs/heads/Master",
                                "REFS/HEADS/MAIN", "refs/heads/refs/heads/main"}) {
    EXPECT_TRUE(IsProtectedBranch(name)) << name;
  }
  // The whole name has to match, so feat/main and main2 stay free. The empty name is free too:
  // with a detached HEAD, PushBranch gets this far with one, and CheckBranchName is what refuses
  // it.
  for (std::string_view name :
       {"feat/main", "main2", "mainline", "refs/heads/feat/x", "maín", ""}) {
    EXPECT_FALSE(IsProtectedBranch(name)) << name;
  }
}

TEST(GitNamesTest, OnlyPlainBranchNamesPass) {
  // An @ inside a name passes; below, a lone @ and the sequence @{ fail, both being revision
  // syntax to git.
  for (std::string_view name :
       {"feat/x", "feat/initial-app", "fix-1.2", "feat/수업-자료", "a@b", "x+y"}) {
    EXPECT_THAT(CheckBranchName(name), IsOk()) << name;
  }
  // Refspecs, options and what `git check-ref-format --branch` refuses.
  for (std::string_view name : {"",
                                "feat/x:main",
                                "HEAD:refs/heads/main",
                                "+main",
                                "+feat/x",
                                "-f",
                                "--force",
                                "--upload-pack=touch pwned",
                                "HEAD",
                                "@",
                                "feat/../main",
                                "feat//x",
                                "/feat",
                                "feat/",
                                "feat/.hidden",
                                "feat/x.lock",
                                "feat/x.",
                                "feat@{1}",
                                "feat x",
                                "feat~1",
                                "feat^",
                                "feat?",
                                "feat*",
                                "feat[1]",
                                "feat\\x",
                                "feat\tx",
                                "feat\x7fx"}) {
    EXPECT_THAT(CheckBranchName(name), IsError(ErrUnsafeGitName)) << name;
  }
  EXPECT_EQ(CheckBranchName("a:b").message(), "푸시할 브랜치 이름으로 쓸 수 없습니다: \"a:b\"");
}

TEST(GitNamesTest, RemoteMayNotBeAnOption) {
  EXPECT_THAT(CheckRemoteName("origin"), IsOk());
  // A path is as good a remote as a configured name.
  EXPECT_THAT(CheckRemoteName("/srv/git/app.git"), IsOk());
  EXPECT_THAT(CheckRemoteName("--upload-pack=touch /tmp/x"), IsError(ErrUnsafeGitName));
  EXPECT_THAT(CheckRemoteName("-o"), IsError(ErrUnsafeGitName));
}

}  // namespace
}  // namespace tavelund::git
