// Sentinel errors of deploy inspection and packing. Callers test them with core::Is through any
// wrapping.
#pragma once

#include "core/error.h"

namespace tavelund::deploy {

inline const core::Error ErrStudentIdentifierBlocked = core::Error::Sentinel("ErrStudentIdentifierBlocked", 
    "배포 아티팩트에 학생 식별자가 포함되어 있어 배포가 전면 차단되었습니다 (불변식 위반)");
inline const core::Error ErrSecretBlocked =
    core::Error::Sentinel("ErrSecretBlocked", "배포 아티팩트에서 비밀 키/토큰이 발견되어 배포가 차단되었습니다");
inline const core::Error ErrRestrictedAssetBlocked = core::Error::Sentinel("ErrRestrictedAssetBlocked", 
    "배포 아티팩트에 비인가/독점 라이선스로 제한된 자산이 포함되어 있어 배포가 차단되었습니다");

// The project's copyright status counts no file at all.
inline const core::Error ErrNothingToInspect = core::Error::Sentinel("ErrNothingToInspect", "검사할 배포 파일이 없습니다");

// What PackageDistToZip refuses besides the inspection's own errors.
inline const core::Error ErrChangedDuringInspection =
    core::Error::Sentinel("ErrChangedDuringInspection", "검사 중 배포 파일이 변경되었습니다. 다시 검사해 주세요");
inline const core::Error ErrChangedAfterInspection =
    core::Error::Sentinel("ErrChangedAfterInspection", "검사 후 배포 파일이 변경되었습니다. 다시 검사해 주세요");
inline const core::Error ErrReservedMetadataFile =
    core::Error::Sentinel("ErrReservedMetadataFile", "예약된 배포 메타데이터 파일을 제거해 주세요");
inline const core::Error ErrNothingToPack = core::Error::Sentinel("ErrNothingToPack", "배포할 파일이 없습니다");

// Wrapped by "%w: 파일 <path> 의 크기 <N>MB": one file is larger than settings::kMaxDeployFileBytes
// (50MB), the most the marketplace takes for a whole archive. Refused before the file is read.
inline const core::Error ErrDeployFileTooLarge =
    core::Error::Sentinel("ErrDeployFileTooLarge", "파일 하나가 50MB를 넘으면 배포하거나 출품할 수 없습니다");

}  // namespace tavelund::deploy
