// Sentinel errors of the project registry and the file operations; the texts are shown to
// teachers as they stand.
#pragma once

#include "core/error.h"
#include "harness/errors.h"

namespace tavelund::workspace {

using core::Error;

inline const Error ErrProjectNotFound = Error::Sentinel("ErrProjectNotFound", "프로젝트를 찾을 수 없습니다");
inline const Error ErrProjectExists = Error::Sentinel("ErrProjectExists", "이미 존재하는 프로젝트 식별자(slug)입니다");
inline const Error ErrInvalidSlug = Error::Sentinel("ErrInvalidSlug", 
    "올바르지 않은 프로젝트 식별자입니다 (영문 소문자, 숫자, 하이픈만 허용, 상위 탐색/절대경로 불가)");
inline const Error ErrNameRequired = Error::Sentinel("ErrNameRequired", "프로젝트 이름을 입력해 주세요");

inline const Error ErrIsDirectory = Error::Sentinel("ErrIsDirectory", "디렉터리는 파일로 읽을 수 없습니다");
inline const Error ErrFileTooLarge = Error::Sentinel("ErrFileTooLarge", "파일 크기가 5MB 제한을 초과합니다");
inline const Error ErrFileExists = Error::Sentinel("ErrFileExists", "이미 존재하는 파일입니다");
inline const Error ErrRootNotDirectory = Error::Sentinel("ErrRootNotDirectory", "지정한 루트가 디렉터리가 아닙니다");
// A FIFO, socket or device where a file was expected (the harness's own sentinel).
using harness::ErrNotRegularFile;

// Another editor process (the window, serve mode or a command-line call) held the project list
// for the whole wait: nothing was changed.
inline const Error ErrProjectListBusy = Error::Sentinel("ErrProjectListBusy", 
    "다른 타벨룬드 에디터 창이 프로젝트 목록을 사용하고 있어 10초 안에 변경하지 못했습니다. 잠시 후 다시 시도해 주세요");

}  // namespace tavelund::workspace
