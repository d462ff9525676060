// The gate every deploy passes first: may this project's deployable files be published at all?
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/result.h"
#include "workspace/copyright/records.h"

namespace tavelund::deploy {

// Whether a file or folder name may travel in the archive. A "\" is an ordinary character in a
// Linux name but a separator to Windows tools and many unzip programs, so a name such as
// "..\..\x.js" would climb out of the folder the platform unpacks into; and the archive stores
// names as UTF-8, so a name that is not valid UTF-8 cannot be written faithfully. Such names in
// dist are refused as unsupported artifacts by both the inspection and the packing; the sources
// (inspected when there is no dist) never travel, and keep their Linux names.
bool IsPortableName(std::string_view name);

// The folder the inspection reads: `project_root`/dist when that path exists, else the root.
std::string InspectedFolder(const std::string& project_root);

// "%w: 파일 <relative> 의 크기 <N>MB" wrapping ErrDeployFileTooLarge.
core::Error FileTooLargeError(std::string_view relative, std::uint64_t size);

// Looks only at sizes, never at contents: ErrDeployFileTooLarge (FileTooLargeError) for the first
// regular file below `folder`, in walk order and outside .git, node_modules and .oskaro, larger
// than settings::kMaxDeployFileBytes. Anything else (links, devices, walk failures) is left to
// the inspection proper, which reports it; this only spares reading a file nobody can publish.
core::Error RefuseOversizedFiles(const std::string& folder);

// Success when the project may be published; otherwise the first reason found, in this order:
// RefuseOversizedFiles(InspectedFolder); then, walking the inspected folder depth first in byte
// order and skipping .git, node_modules and .oskaro folders: "unsupported artifact: <path>"
// (copyright::ErrUnsupportedArtifact) for a symbolic link (never followed), FIFO, device, socket
// or other entry that is no folder or regular file, and for a name that is not IsPortableName,
// and the file system's errors; "%w: %v" with ErrStudentIdentifierBlocked and the first finding
// (files in path order); "%w: 파일 <path> 에 민감 정보(<rule>) 포함" with ErrSecretBlocked (files in
// path order); "저작권 검사를 완료하지 못했습니다: %w" wrapping the checker's error;
// ErrNothingToInspect when the project's copyright status counts no file; "%w (제한 F, 미확인 U,
// 검토 R)" with ErrRestrictedAssetBlocked when any file is flagged, unverified, under review or
// pending. Files are read in windows of whole lines (core::ReadInWindows), so memory stays at one
// window whatever the files' sizes. The copyright check covers the whole project through the
// process-wide checker.
core::Error InspectDeployFiles(const std::string& project_root);

// The copyright part of the inspection on its own: the checker's error wrapped, or the status
// judged as InspectDeployFiles does.
core::Error JudgeCopyright(const core::Result<workspace::copyright::CopyrightStatus>& status);

}  // namespace tavelund::deploy
