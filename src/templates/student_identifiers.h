// The check that keeps student identifiers (name and number fields) out of project texts; deploy
// inspection uses it too.
#pragma once

#include <map>
#include <string>

#include "core/error.h"

namespace tavelund::templates {

// Success, or the first finding: "%w: 파일 <path> 에서 학생 식별자 키워드 "<match>" 발견됨" wrapping
// ErrStudentIdentifier. Files are taken in path order and, within a file, the English keyword
// pattern before the Korean one. Only the texts are searched, never the paths. The English
// pattern's word boundaries are ASCII ones, so a keyword glued to more letters (studentIdentifier)
// is not a finding. After both patterns come the name forms of FindNameForms (lists of Korean
// names, names paired with a student number); their keyword is the name found.
core::Error CheckForStudentIdentifiers(const std::map<std::string, std::string>& files);

}  // namespace tavelund::templates
