// What a terminal command and a build report back to the interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "builder/build_failure.h"
#include "core/json.h"

namespace tavelund::builder {

struct TerminalResult {
  std::string Command;
  std::string Output;  // standard output and error in write order, trailing line breaks removed
  int ExitCode = 0;
  std::string Cwd;
  std::int64_t DurationMs = 0;
  std::string Error;
  bool TimedOut = false;  // the time limit stopped the command
};

constexpr auto JsonFields(std::type_identity<TerminalResult>) {
  using R = TerminalResult;
  return std::tuple{json::Field("command", &R::Command),   json::Field("output", &R::Output),
                    json::Field("exitCode", &R::ExitCode), json::Field("cwd", &R::Cwd),
                    json::Field("durationMs", &R::DurationMs), json::OmitEmpty("error", &R::Error),
                    json::OmitEmpty("timedOut", &R::TimedOut)};
}

struct ArtifactSummary {
  std::string DistPath;
  std::int64_t TotalBytes = 0;
  int FileCount = 0;
  std::optional<std::vector<std::string>> Files;  // relative to dist, walk order; null when none
};

constexpr auto JsonFields(std::type_identity<ArtifactSummary>) {
  using A = ArtifactSummary;
  return std::tuple{json::Field("distPath", &A::DistPath), json::Field("totalBytes", &A::TotalBytes),
                    json::Field("fileCount", &A::FileCount), json::Field("files", &A::Files)};
}

struct BuildResult {
  std::string Command;
  bool Success = false;
  std::string Output;
  std::int64_t DurationMs = 0;
  std::optional<ArtifactSummary> Artifacts;  // only on success
  std::string ErrorMessage;
  std::optional<BuildFailure> Failure;  // why it failed, for the teacher; only on failure
};

constexpr auto JsonFields(std::type_identity<BuildResult>) {
  using B = BuildResult;
  return std::tuple{json::Field("command", &B::Command),     json::Field("success", &B::Success),
                    json::Field("output", &B::Output),       json::Field("durationMs", &B::DurationMs),
                    json::OmitEmpty("artifacts", &B::Artifacts), json::OmitEmpty("errorMessage", &B::ErrorMessage),
                    json::OmitEmpty("failure", &B::Failure)};
}

}  // namespace tavelund::builder
