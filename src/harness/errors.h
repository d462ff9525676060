// Sentinel errors of the safety harness. Callers test them with core::Is through any wrapping.
#pragma once

#include "core/error.h"

namespace tavelund::harness {

// A path that would leave the folder it must stay in (or cannot be judged safely).
inline const core::Error ErrOutsideRoot = core::Error::Sentinel("ErrOutsideRoot", "허용된 폴더를 벗어나는 경로입니다");

// A path holding a NUL byte. The system calls would stop at the NUL and act on a shorter path
// than the one judged, so such a path is refused outright; it is also an ErrOutsideRoot.
inline const core::Error ErrPathHasNul =
    core::Error::Wrapping("경로에 NUL 문자가 들어 있어 사용할 수 없습니다", {ErrOutsideRoot});

// A FIFO, socket or device where a file was expected: reading one can hang or never end.
inline const core::Error ErrNotRegularFile = core::Error::Sentinel("ErrNotRegularFile", "일반 파일이 아니어서 열 수 없습니다");

}  // namespace tavelund::harness
