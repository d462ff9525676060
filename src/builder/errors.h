#pragma once

#include "core/error.h"

namespace tavelund::builder {

inline const core::Error ErrBuildRefused = core::Error::New("빌드 명령이 보안 정책에 의해 거절되었습니다");
// A terminal command the policy lets run only after the teacher approved it, asked for without
// that approval.
inline const core::Error ErrApprovalRequired = core::Error::New("선생님의 승인이 필요한 명령입니다");
// A build the policy lets run only after the teacher approved it (on a computer that cannot
// confine commands, every build but the editor's own static copy), asked for without that approval.
inline const core::Error ErrBuildApprovalRequired =
    core::Error::New("이 컴퓨터에서는 빌드를 실행하기 전에 선생님의 승인이 필요합니다");
inline const core::Error ErrNoBuildOutput = core::Error::New("빌드 산출물(dist/)을 찾을 수 없습니다");

// A failed build run, by what failed; the error's message stays the run's own ("exit status 2").
inline const core::Error ErrMissingProgram =
    core::Error::New("빌드에 필요한 프로그램이 설치되어 있지 않습니다");
inline const core::Error ErrDependencyInstall = core::Error::New("의존성을 설치하지 못했습니다");
inline const core::Error ErrBuildFailed = core::Error::New("빌드 명령이 실패했습니다");

}  // namespace tavelund::builder
