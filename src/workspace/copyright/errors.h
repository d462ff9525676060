// Sentinel errors of the copyright checker. Callers test them with core::Is through any wrapping.
#pragma once

#include "core/error.h"

namespace tavelund::workspace::copyright {

// A newer check of the same project cancelled this one, or the caller's context ended.
inline const core::Error ErrCheckCanceled =
    core::Error::New("검사 작업이 최신 요청에 의해 취소되었습니다");

// Wrapped by "symbolic link is not an inspectable artifact: <path>": a link in the project.
inline const core::Error ErrSymlinkArtifact =
    core::Error::New("symbolic link is not an inspectable artifact");

// Wrapped by "unsupported artifact: <path>": a FIFO, socket, device or other entry that is
// neither a folder nor a regular file. Reading one could block forever or never end, so walks
// refuse it instead of opening it. Deploy inspection gives the same error.
inline const core::Error ErrUnsupportedArtifact = core::Error::New("unsupported artifact");

}  // namespace tavelund::workspace::copyright
