/*
 * Holds the errors Confine can report before anything starts, with Korean texts for the user;
 * ErrConfinePrepare and ErrUnconfinableRoot are also used as prefixes, followed by the cause or
 * the refused folder.
 */
#pragma once

#include "core/error.h"

namespace tavelund::platform::sandbox {

inline const core::Error ErrBubblewrapMissing = core::Error::Sentinel("ErrBubblewrapMissing", 
    "bubblewrap(bwrap)를 찾을 수 없어 명령을 격리해 실행할 수 없습니다. bubblewrap 패키지를 "
    "설치하세요");
inline const core::Error ErrLandlockMissing = core::Error::Sentinel("ErrLandlockMissing", 
    "이 컴퓨터의 커널이 Landlock을 제공하지 않아 명령을 격리해 실행할 수 없습니다");
inline const core::Error ErrUnconfinableRoot =
    core::Error::Sentinel("ErrUnconfinableRoot", "이 폴더는 프로젝트로 격리해 실행할 수 없습니다");
inline const core::Error ErrConfinePrepare =
    core::Error::Sentinel("ErrConfinePrepare", "명령을 격리할 준비를 하지 못했습니다");

}  // namespace tavelund::platform::sandbox
