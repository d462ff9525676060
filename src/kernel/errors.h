// The kernel's sentinel errors. The interface recognises the first four texts inside any message
// that wraps them, so the texts must never change.
#pragma once

#include "core/error.h"

namespace tavelund::kernel {

using core::Error;

inline const Error ErrUnknownModule = Error::New("미등록 모듈입니다");
inline const Error ErrUndeclaredOperation = Error::New("선언되지 않은 동작입니다");
inline const Error ErrCapabilityDenied = Error::New("권한이 부여되지 않은 동작입니다");
inline const Error ErrForbiddenOperation = Error::New("허용되지 않은 위험 동작입니다");
inline const Error ErrInvalidPayload = Error::New("invalid_operation_payload");

inline const Error ErrInvalidModuleID = Error::New("module id must match ^[a-z][a-z0-9-]{1,31}$");
inline const Error ErrDisplayNameRequired = Error::New("module displayName is required");
inline const Error ErrCategoryRequired = Error::New("module category is required");
inline const Error ErrMinLauncherVersionRequired = Error::New("module minLauncherVersion is required");
inline const Error ErrStatesEmpty = Error::New("module states list must not be empty");
inline const Error ErrCapabilitiesNil = Error::New("module capabilities slice must not be nil");
inline const Error ErrNilModule = Error::New("cannot register nil module");
inline const Error ErrDuplicateModule = Error::New("module already registered with id");

}  // namespace tavelund::kernel
