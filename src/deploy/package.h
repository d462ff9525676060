// Packing a project's build output into the archive that is uploaded: built when missing,
// inspected, proven unchanged, and ended with a content inventory.
#pragma once

#include <functional>
#include <string>

#include "core/error.h"
#include "core/result.h"

namespace tavelund::deploy {

inline constexpr std::string_view kInventoryName = "content-inventory.json";

// Hooks for tests: each runs at its step when set; nothing else may change in between.
struct PackSteps {
  // Builds the project when its dist is missing or older than its sources (BuildIfStale);
  // builder::ExecuteBuild with a detected command.
  std::function<core::Error(const std::string& root)> build;
  std::function<void()> after_inspection;        // between the two manifest computations
  std::function<void()> after_second_manifest;   // before dist is read for packing
};

// The archive's bytes (zip_writer.h): one entry per regular file of `project_root`/dist, named
// by its "/"-separated path below dist, in depth-first byte order, then
// content-inventory.json ({"files":{name:sha256,…},"kind":"artifact-inventory",
// "rightsVerified":true}, compact). Errors: BuildIfStale's when dist is missing or stale and the
// build fails; ErrDeployFileTooLarge (RefuseOversizedFiles) before anything is hashed, and for a
// file that grew past the limit while packing; CalculateManifest's and InspectDeployFiles' errors
// unchanged;
// ErrChangedDuringInspection when the manifest hash moved; "unsupported artifact: <path>" for an
// irregular entry in dist (nothing is skipped there) or a name with "\" (IsPortableName);
// ErrReservedMetadataFile for a top-level content-inventory.json, .content-inventory.json or
// .content-manifest.json; ErrChangedAfterInspection when a file's content differs from the inspected manifest (or the
// manifest never saw it, as under a skipped folder); ErrNothingToPack; read and archive errors.
core::Result<std::string> PackageDistToZip(const std::string& project_root);
core::Result<std::string> PackageDistToZip(const std::string& project_root, const PackSteps& steps);

}  // namespace tavelund::deploy
