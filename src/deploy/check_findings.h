// Everything the publishing check can point at, listed at once with the file and line: student
// data and secrets in the sources as well as in the build output (a teacher's saved edit is
// judged before any rebuild), and the files whose copyright verdict needs a provenance record.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/json.h"
#include "workspace/copyright/records.h"

namespace tavelund::deploy {

struct CheckFinding {
  std::string file;       // relative to the project root, "/"-separated ("app.js", "dist/app.js")
  std::int64_t line = 0;  // from 1; 0 when the finding concerns the whole file
  // student, secret, provenance (a record would settle it) or restricted (a flagged licence).
  std::string kind;
  std::string message;  // Korean; a secret appears only masked
  // The scanner rule of a secret or the form of student data (keyword, name_list, name_number).
  std::string rule;
};
constexpr auto JsonFields(std::type_identity<CheckFinding>) {
  return std::tuple{json::Field("file", &CheckFinding::file), json::Field("line", &CheckFinding::line),
                    json::Field("kind", &CheckFinding::kind),
                    json::Field("message", &CheckFinding::message),
                    json::OmitEmpty("rule", &CheckFinding::rule)};
}

// How many findings one check reports at most; the rest are counted, not listed, so a project
// full of generated data cannot make the reply huge.
inline constexpr std::size_t kMaxCheckFindings = 300;

struct ContentFindings {
  std::vector<CheckFinding> findings;  // by file, then line
  std::size_t left_out = 0;            // findings beyond kMaxCheckFindings
};

// Student data (the identifier keywords, lists of Korean names, names with student numbers) and
// secrets in every regular text file below `project_root`, sources and build output alike,
// outside .git, node_modules and .oskaro. Files are read a bounded piece at a time and never
// followed through links; a file with a NUL byte in its first piece is taken for binary and
// skipped, as is anything unreadable (the gate itself reports those).
ContentFindings FindContentProblems(const std::string& project_root);

// The files of `status` whose verdict blocks publishing: flagged ones as "restricted", the
// unverified and those needing review as "provenance", in the status's order.
std::vector<CheckFinding> CopyrightFindings(const workspace::copyright::CopyrightStatus& status);

// The Korean line for one student-data match of the given form ("keyword", "name_list",
// "name_number") and text.
std::string StudentDataMessage(std::string_view form, std::string_view text);

}  // namespace tavelund::deploy
