// Sentinel errors of the sign-in building blocks, with the texts the interface shows.
#pragma once

#include "core/error.h"

namespace tavelund::auth {

// The loopback callback server could not take its port.
inline const core::Error ErrLoopbackBind = core::Error::Sentinel("ErrLoopbackBind", "루프백 포트 바인딩에 실패했습니다");
// The browser came back with a state (or nonce) this sign-in did not send.
inline const core::Error ErrCallbackVerification =
    core::Error::Sentinel("ErrCallbackVerification", "인증 상태(State/Nonce) 검증에 실패했습니다");

}  // namespace tavelund::auth
