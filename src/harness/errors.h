// Sentinel errors of the safety harness. Callers test them with core::Is through any wrapping.
#pragma once

#include "core/error.h"

namespace tavelund::harness {

// A path that would leave the folder it must stay in (or cannot be judged safely).
inline const core::Error ErrOutsideRoot = core::Error::New("허용된 폴더를 벗어나는 경로입니다");

}  // namespace tavelund::harness
