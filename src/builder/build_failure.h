// Why a build failed, told so a teacher can act: a code the interface keys on, the Korean
// explanation and the last lines of the program's own output.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/error.h"
#include "core/json.h"

namespace tavelund::builder {

// Codes of BuildFailure::code.
inline constexpr std::string_view kFailureMissingProgram = "missing-program";
inline constexpr std::string_view kFailureDependencyInstall = "dependency-install";
inline constexpr std::string_view kFailureBuildCommand = "build-failed";
inline constexpr std::string_view kFailureNoOutput = "no-output";
inline constexpr std::string_view kFailureRefused = "refused";
inline constexpr std::string_view kFailureNeedsApproval = "needs-approval";
inline constexpr std::string_view kFailureNoCommand = "no-command";

// How many of the last output lines travel with a failure.
inline constexpr std::size_t kFailureTailLines = 20;

struct BuildFailure {
  std::string code;         // one of the kFailure… codes
  std::string program;      // the missing program's name; "" unless code is missing-program
  std::string explanation;  // Korean, what happened and what to do
  std::string outputTail;   // the last kFailureTailLines lines of the program's own output
};
constexpr auto JsonFields(std::type_identity<BuildFailure>) {
  using F = BuildFailure;
  return std::tuple{json::Field("code", &F::code), json::OmitEmpty("program", &F::program),
                    json::Field("explanation", &F::explanation),
                    json::Field("outputTail", &F::outputTail)};
}

// The last `lines` lines of `output` (trailing line breaks dropped); the whole text when shorter.
std::string LastLines(std::string_view output, std::size_t lines = kFailureTailLines);

// The Korean explanation for a program that could not be found, naming the Debian package or the
// one command that installs it ("Go가 설치되어 있지 않습니다. `sudo apt install golang-go`로
// 설치할 수 있습니다"). A program this editor does not know is told to come from the project's
// dependencies.
std::string MissingProgramExplanation(std::string_view program);

// The program a shell could not find, read from its own complaint ("/bin/sh: 1: pnpm: not found",
// "sh: vite: command not found"); nothing when the output holds no such line.
std::optional<std::string> ProgramNotFoundIn(std::string_view output);

// The failure a BuildFailure is carried in, found again with FailureOf through any wrapping. Its
// message is `message`; `causes` stay reachable for core::Is.
core::Error FailureError(std::string message, BuildFailure failure, std::vector<core::Error> causes);

// The BuildFailure `err` carries, or nullptr.
inline const BuildFailure* FailureOf(const core::Error& err) { return core::As<BuildFailure>(err); }

}  // namespace tavelund::builder
