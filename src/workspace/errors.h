// Sentinel errors of the project registry and the file operations; the texts are shown to
// teachers as they stand.
#pragma once

#include "core/error.h"

namespace tavelund::workspace {

using core::Error;

inline const Error ErrProjectNotFound = Error::New("프로젝트를 찾을 수 없습니다");
inline const Error ErrProjectExists = Error::New("이미 존재하는 프로젝트 식별자(slug)입니다");
inline const Error ErrInvalidSlug = Error::New(
    "올바르지 않은 프로젝트 식별자입니다 (영문 소문자, 숫자, 하이픈만 허용, 상위 탐색/절대경로 불가)");
inline const Error ErrNameRequired = Error::New("프로젝트 이름을 입력해 주세요");

inline const Error ErrIsDirectory = Error::New("디렉터리는 파일로 읽을 수 없습니다");
inline const Error ErrFileTooLarge = Error::New("파일 크기가 5MB 제한을 초과합니다");
inline const Error ErrFileExists = Error::New("이미 존재하는 파일입니다");
inline const Error ErrRootNotDirectory = Error::New("지정한 루트가 디렉터리가 아닙니다");

}  // namespace tavelund::workspace
