// Sentinel errors of the git operations; test them with core::Is through any wrapping.
#pragma once

#include "core/error.h"

namespace tavelund::git {

inline const core::Error ErrMainBranchPush = core::Error::New(
    "main 브랜치로의 직접 푸시는 정책상 금지됩니다. feat/* 브랜치를 사용하세요 (AGENTS.md 규칙)");

// A branch or remote text that git would read as something other than a plain name: an option
// ("--upload-pack=…"), a refspec ("feat/x:main", "+main") or a name git refuses as a branch.
inline const core::Error ErrUnsafeGitName = core::Error::New("git에 넘길 수 없는 이름입니다");

// The project's own git configuration names a program git would run in a way no override can
// switch off (the program started for a remote); the command is not run.
inline const core::Error ErrProjectGitProgram = core::Error::New(
    "프로젝트의 git 설정이 원격 저장소에 연결할 때 실행할 프로그램을 지정하고 있어 실행하지 "
    "않았습니다. .git/config에서 해당 항목을 지워 주세요");

}  // namespace tavelund::git
