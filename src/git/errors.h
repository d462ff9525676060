// Sentinel errors of the git operations; test them with core::Is through any wrapping.
#pragma once

#include "core/error.h"

namespace tavelund::git {

inline const core::Error ErrMainBranchPush = core::Error::Sentinel("ErrMainBranchPush", 
    "main 브랜치로의 직접 푸시는 정책상 금지됩니다. feat/* 브랜치를 사용하세요 (AGENTS.md 규칙)");

// A branch or remote text that git would read as something other than a plain name: an option
// ("--upload-pack=…"), a refspec ("feat/x:main", "+main") or a name git refuses as a branch.
inline const core::Error ErrUnsafeGitName = core::Error::Sentinel("ErrUnsafeGitName", "git에 넘길 수 없는 이름입니다");

// A commit was asked for while nothing has changed since the last one.
inline const core::Error ErrNothingToCommit = core::Error::Sentinel("ErrNothingToCommit", 
    "커밋할 변경 사항이 없습니다. 마지막 커밋 뒤로 바뀐 파일이 없어 새 커밋을 만들지 않았습니다");

// Neither the project's repository nor the teacher's own git settings name who commits.
inline const core::Error ErrIdentityMissing = core::Error::Sentinel("ErrIdentityMissing", 
    "커밋할 사람의 이름과 이메일이 아직 없습니다. Git 탭에서 이름과 이메일을 입력해 주세요");

// A name or e-mail that cannot be stored as the committer.
inline const core::Error ErrInvalidIdentity = core::Error::Sentinel("ErrInvalidIdentity", "커밋에 쓸 이름이나 이메일이 올바르지 않습니다");

// The project's pre-commit hook refused the commit because an added line holds a key or a
// resident registration number; the wrapping message names what and where.
inline const core::Error ErrCommitHookRefused =
    core::Error::Sentinel("ErrCommitHookRefused", "프로젝트의 커밋 검사(pre-commit 훅)가 커밋을 막았습니다");

// What git itself printed, kept for "자세히" beside a Korean explanation; found with core::As.
struct GitWords {
  std::string output;  // standard output and standard error as git wrote them
};

// The project's own git configuration names a program git would run in a way no override can
// switch off (the program started for a remote); the command is not run.
inline const core::Error ErrProjectGitProgram = core::Error::Sentinel("ErrProjectGitProgram", 
    "프로젝트의 git 설정이 원격 저장소에 연결할 때 실행할 프로그램을 지정하고 있어 실행하지 "
    "않았습니다. .git/config에서 해당 항목을 지워 주세요");

}  // namespace tavelund::git
