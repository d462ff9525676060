// Sentinel errors of the market module; it also passes on the relay client's (market/errors.h).
#pragma once

#include "core/error.h"

namespace tavelund::modules::market {

inline const core::Error ErrDeploymentRecordMissing = core::Error::Sentinel("ErrDeploymentRecordMissing", 
    "이 배포의 기록을 이 기기에서 찾지 못했습니다. 다시 배포한 뒤 등록해 주세요");
inline const core::Error ErrInvalidDeploymentRef = core::Error::Sentinel("ErrInvalidDeploymentRef", "등록할 배포가 올바르지 않습니다");
inline const core::Error ErrSubmitInFlight =
    core::Error::Sentinel("ErrSubmitInFlight", "이 배포의 마켓 등록 신청을 이미 보내는 중입니다");
inline const core::Error ErrNotSubmittedYet = core::Error::Sentinel("ErrNotSubmittedYet", "먼저 [마켓에 등록]으로 신청해 주세요");
inline const core::Error ErrRegistrationChanged = core::Error::Sentinel("ErrRegistrationChanged", 
    "다른 창에서 이 배포의 신청이 바뀌었습니다. 배포 창을 다시 열어 주세요");

}  // namespace tavelund::modules::market
