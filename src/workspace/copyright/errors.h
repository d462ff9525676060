// Sentinel errors of the copyright checker. Callers test them with core::Is through any wrapping.
#pragma once

#include "core/error.h"

namespace tavelund::workspace::copyright {

// A newer check of the same project cancelled this one, or the caller's context ended.
inline const core::Error ErrCheckCanceled =
    core::Error::Sentinel("ErrCheckCanceled", "검사 작업이 최신 요청에 의해 취소되었습니다");

// Wrapped by "symbolic link is not an inspectable artifact: <path>": a link in the project.
inline const core::Error ErrSymlinkArtifact =
    core::Error::Sentinel("ErrSymlinkArtifact", "symbolic link is not an inspectable artifact");

// Wrapped by "unsupported artifact: <path>": a FIFO, socket, device or other entry that is
// neither a folder nor a regular file. Reading one could block forever or never end, so walks
// refuse it instead of opening it. Deploy inspection gives the same error.
inline const core::Error ErrUnsupportedArtifact = core::Error::Sentinel("ErrUnsupportedArtifact", "unsupported artifact");

}  // namespace tavelund::workspace::copyright

namespace tavelund::workspace::copyright {

// A provenance record was offered without a real licence: empty, or a stand-in such as "TODO",
// "unknown" or "-" that would let the file pass the gate without anyone having checked it.
inline const core::Error ErrProvenanceLicenceMissing =
    core::Error::Sentinel("ErrProvenanceLicenceMissing", "라이선스를 골라 주세요. 비워 두거나 '모름', 'TODO' 같은 임시 값으로는 등록할 수 없습니다");

// A provenance record was offered without saying where the file came from.
inline const core::Error ErrProvenanceSourceMissing =
    core::Error::Sentinel("ErrProvenanceSourceMissing", "출처를 적어 주세요 (직접 만들었다면 '직접 만듦')");

// The record names no file of the project that could carry one.
inline const core::Error ErrProvenanceFileUnknown =
    core::Error::Sentinel("ErrProvenanceFileUnknown", "출처를 등록할 파일이 프로젝트에 없습니다");

// The provenance file exists but is no list of records the editor can keep: it is left alone
// rather than overwritten, so nothing the teacher wrote by hand is lost.
inline const core::Error ErrProvenanceFileDamaged =
    core::Error::Sentinel("ErrProvenanceFileDamaged", "출처 파일(.oskaro/provenance.json)을 읽을 수 없어 고치지 않았습니다. 파일을 직접 고치거나 지운 뒤 다시 등록해 주세요");

// Another process kept the provenance file locked for too long.
inline const core::Error ErrProvenanceBusy =
    core::Error::Sentinel("ErrProvenanceBusy", "다른 작업이 출처 파일을 쓰고 있습니다. 잠시 뒤 다시 시도해 주세요");

}  // namespace tavelund::workspace::copyright
