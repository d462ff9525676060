// Sentinel errors of the git operations; test them with core::Is through any wrapping.
#pragma once

#include "core/error.h"

namespace tavelund::git {

inline const core::Error ErrMainBranchPush = core::Error::New(
    "main 브랜치로의 직접 푸시는 정책상 금지됩니다. feat/* 브랜치를 사용하세요 (AGENTS.md 규칙)");

// A branch or remote text that git would read as something other than a plain name: an option
// ("--upload-pack=…"), a refspec ("feat/x:main", "+main") or a name git refuses as a branch.
inline const core::Error ErrUnsafeGitName = core::Error::New("git에 넘길 수 없는 이름입니다");

}  // namespace tavelund::git
