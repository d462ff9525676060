#pragma once

#include "core/error.h"

namespace tavelund::builder {

inline const core::Error ErrBuildRefused = core::Error::New("빌드 명령이 보안 정책에 의해 거절되었습니다");
inline const core::Error ErrNoBuildOutput = core::Error::New("빌드 산출물(dist/)을 찾을 수 없습니다");

}  // namespace tavelund::builder
