// Text that reaches a system call (a command line, a folder, a program name) ends at its first
// NUL there, so the call would act on a shorter text than the one judged and reported: approving
// "rm -rf build\0/cache" would delete all of build. Such input is refused where it arrives.
#pragma once

#include <string_view>

#include "core/error.h"

namespace tavelund::harness {

// Wrapped by every refusal of RefuseNul; test with core::Is.
inline const core::Error ErrNulInInput = core::Error::Sentinel("ErrNulInInput", "NUL 문자가 들어 있는 입력은 받을 수 없습니다");

// Success when `text` holds no NUL; otherwise "<what>에 NUL 문자가 들어 있어 받을 수 없습니다"
// wrapping ErrNulInInput. `what` names the input in Korean ("명령", "작업 폴더").
core::Error RefuseNul(std::string_view what, std::string_view text);

}  // namespace tavelund::harness
