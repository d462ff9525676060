// The kernel's sentinel errors. The interface recognises the first four texts inside any message
// that wraps them, so the texts must never change.
#pragma once

#include "core/error.h"

namespace tavelund::kernel {

using core::Error;

// Being inline, each sentinel is one object shared by all sources that include this header.
inline const Error ErrUnknownModule = Error::Sentinel("ErrUnknownModule", "미등록 모듈입니다");
inline const Error ErrUndeclaredOperation = Error::Sentinel("ErrUndeclaredOperation", "선언되지 않은 동작입니다");
inline const Error ErrCapabilityDenied = Error::Sentinel("ErrCapabilityDenied", "권한이 부여되지 않은 동작입니다");
inline const Error ErrForbiddenOperation = Error::Sentinel("ErrForbiddenOperation", "허용되지 않은 위험 동작입니다");
inline const Error ErrInvalidPayload = Error::Sentinel("ErrInvalidPayload", "invalid_operation_payload");

// IsValidModuleID checks this pattern by hand, so the text and that function must change together.
// ValidateManifest appends the quoted id, and a test compares the whole message.
inline const Error ErrInvalidModuleID = Error::Sentinel("ErrInvalidModuleID", "module id must match ^[a-z][a-z0-9-]{1,31}$");
// Also returned when the name holds nothing but white space; the same goes for the next two.
inline const Error ErrDisplayNameRequired = Error::Sentinel("ErrDisplayNameRequired", "module displayName is required");
inline const Error ErrCategoryRequired = Error::Sentinel("ErrCategoryRequired", "module category is required");
inline const Error ErrMinLauncherVersionRequired = Error::Sentinel("ErrMinLauncherVersionRequired", "module minLauncherVersion is required");
inline const Error ErrStatesEmpty = Error::Sentinel("ErrStatesEmpty", "module states list must not be empty");
// Means the list is absent; an empty list passes.
inline const Error ErrCapabilitiesNil = Error::Sentinel("ErrCapabilitiesNil", "module capabilities slice must not be nil");
// ValidateManifest returns neither this nor ErrDuplicateModule: it sees one existing manifest and
// no others.
inline const Error ErrNilModule = Error::Sentinel("ErrNilModule", "cannot register nil module");
inline const Error ErrDuplicateModule = Error::Sentinel("ErrDuplicateModule", "module already registered with id");

}  // namespace tavelund::kernel
