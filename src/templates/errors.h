// Sentinel errors of the project templates. Callers test them with core::Is through any wrapping.
#pragma once

#include "core/error.h"

namespace tavelund::templates {

// No catalogue entry has the requested id.
inline const core::Error ErrTemplateNotFound = core::Error::Sentinel("ErrTemplateNotFound", "템플릿을 찾을 수 없습니다");

// A text holds a keyword of a student identifier (a name or number field, in English or Korean).
inline const core::Error ErrStudentIdentifier =
    core::Error::Sentinel("ErrStudentIdentifier", "학생 식별자 수집 및 저장 코드는 엄격히 금지됩니다 (AGENTS.md 연계 원칙 위반)");

}  // namespace tavelund::templates
