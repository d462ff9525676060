// Sentinel errors of the marketplace relay client. Callers test them with core::Is through any
// wrapping; the texts are what the teacher reads.
#pragma once

#include "core/error.h"

namespace tavelund::market {

// `inline` gives the program one object per sentinel, however many source files include this
// header.
inline const core::Error ErrMarketSignInRequired = core::Error::Sentinel("ErrMarketSignInRequired", "마켓 계정 로그인이 필요합니다");
inline const core::Error ErrPreflightBlocked = core::Error::Sentinel("ErrPreflightBlocked", "출품 전 검사에서 막혔습니다");
inline const core::Error ErrArtifactMismatch =
    core::Error::Sentinel("ErrArtifactMismatch", "서버가 받은 파일이 보낸 파일과 일치하지 않습니다");
inline const core::Error ErrSubmissionUnconfirmed =
    core::Error::Sentinel("ErrSubmissionUnconfirmed", "서버에서 출품 수신을 확인하지 못했습니다");
inline const core::Error ErrPaidNotAllowed =
    core::Error::Sentinel("ErrPaidNotAllowed", "무료 파일럿에서는 무료 출품만 가능합니다");
inline const core::Error ErrSubmissionNotFound =
    core::Error::Sentinel("ErrSubmissionNotFound", "마켓에서 이 출품을 찾지 못했습니다");
// The text promises that pressing the button again checks the same application, so this error
// belongs only where a retry really does so.
inline const core::Error ErrSubmissionUncertain = core::Error::Sentinel("ErrSubmissionUncertain", 
    "마켓에 접수됐는지 확인하지 못했습니다. 잠시 뒤 [마켓에 등록]을 다시 누르면 같은 신청으로 "
    "확인합니다");
inline const core::Error ErrNotSubmissionOwner =
    core::Error::Sentinel("ErrNotSubmissionOwner", "이 출품은 지금 로그인한 계정의 것이 아닙니다");
inline const core::Error ErrAccountChanged =
    core::Error::Sentinel("ErrAccountChanged", "로그인한 계정이 바뀌어 신청을 멈췄습니다. 배포 창을 다시 열어 주세요");
// Here the text promises a new upload on the next try, so the earlier upload must not be reused
// after this error.
inline const core::Error ErrArtifactLost = core::Error::Sentinel("ErrArtifactLost", 
    "앞서 올린 파일을 마켓이 찾지 못했습니다. [마켓에 등록]을 다시 누르면 파일을 새로 올립니다");
inline const core::Error ErrSubmissionChanged = core::Error::Sentinel("ErrSubmissionChanged", 
    "마켓의 출품이 그 사이 바뀌었습니다(파일 교체·심사 결과·철회). 상태를 다시 확인해 주세요");
// Unlike ErrSubmissionUncertain, a retry after this one starts a new application instead of taking
// up the old one.
inline const core::Error ErrSubmissionWithdrawn = core::Error::Sentinel("ErrSubmissionWithdrawn", 
    "이 신청은 마켓에서 철회되어 다시 보내지 않았습니다. [마켓에 등록]을 다시 누르면 새로 "
    "신청합니다");
// The text states that no link was attached, so this has to be returned before anything is linked.
inline const core::Error ErrDeploymentMismatch = core::Error::Sentinel("ErrDeploymentMismatch", 
    "마켓의 출품 파일이 이 배포와 달라 배포 링크를 연결하지 않았습니다. 이 배포로 새로 "
    "신청하거나, 마켓에서 파일을 이 배포와 같게 맞춰 주세요");

}  // namespace tavelund::market
