#include "deploy/package.h"

#include <sys/stat.h>

#include <map>

#include "core/files.h"
#include "deploy/auto_build.h"
#include "core/json.h"
#include "core/settings.h"
#include "deploy/errors.h"
#include "deploy/inspect.h"
#include "deploy/zip_writer.h"
#include "workspace/copyright/errors.h"
#include "workspace/copyright/file_hash.h"
#include "workspace/copyright/manifest.h"
#include "workspace/copyright/tree_walk.h"

namespace tavelund::deploy {

namespace copyright = workspace::copyright;

namespace {

struct Inventory {
  std::map<std::string, std::string> files;
  std::string kind = "artifact-inventory";
  bool rightsVerified = true;
};
constexpr auto JsonFields(std::type_identity<Inventory>) {
  return std::tuple{json::Field("files", &Inventory::files), json::Field("kind", &Inventory::kind),
                    json::Field("rightsVerified", &Inventory::rightsVerified)};
}

bool IsReservedName(std::string_view name) {
  return name == "content-inventory.json" || name == ".content-inventory.json" ||
         name == ".content-manifest.json";
}

}  // namespace

core::Result<std::string> PackageDistToZip(const std::string& project_root) {
  return PackageDistToZip(project_root, {});
}

core::Result<std::string> PackageDistToZip(const std::string& project_root, const PackSteps& steps) {
  const std::string dist = project_root + "/dist";
  TRY(BuildIfStale(project_root, steps.build).error);

  // Before anything is hashed: a file nobody can publish costs no reading at all.
  TRY(RefuseOversizedFiles(dist));
  const copyright::Manifest before = TRY(copyright::CalculateManifest(project_root));
  TRY(InspectDeployFiles(project_root));
  if (steps.after_inspection) steps.after_inspection();
  const copyright::Manifest after = TRY(copyright::CalculateManifest(project_root));
  if (after.hash != before.hash) return ErrChangedDuringInspection;
  if (steps.after_second_manifest) steps.after_second_manifest();

  ZipWriter zip;
  Inventory inventory;
  core::Error walked = copyright::WalkLexically(
      dist, [&](const copyright::WalkEntry& entry) -> core::Result<copyright::WalkStep> {
        if (!IsPortableName(entry.name)) return copyright::UnsupportedArtifactError(entry.full);
        if (entry.kind == copyright::EntryKind::kDirectory) return copyright::WalkStep::kContinue;
        if (entry.kind != copyright::EntryKind::kRegular) {
          return copyright::UnsupportedArtifactError(entry.full);
        }
        if (IsReservedName(entry.relative)) return ErrReservedMetadataFile;
        auto fd = copyright::OpenRegularAt(entry.dir_fd, entry.name, entry.full);
        if (!fd && core::Is(fd.error(), copyright::ErrSymlinkArtifact)) {
          return copyright::UnsupportedArtifactError(entry.full);
        }
        if (!fd) return fd.error();
        // One buffer per thread holds each file in turn; the limit bounds it even for a file
        // that grew after the size was looked at.
        thread_local std::string content;
        TRY(core::ReadUpToInto(fd->get(), settings::kMaxDeployFileBytes, entry.full, content));
        if (content.size() > settings::kMaxDeployFileBytes) {
          return FileTooLargeError(entry.relative, content.size());
        }
        const std::string hash = copyright::CalculateFileHash(content);
        auto inspected = before.file_hashes.find("dist/" + entry.relative);
        if (inspected == before.file_hashes.end() || inspected->second != hash) {
          return ErrChangedAfterInspection;
        }
        TRY(zip.Add(entry.relative, content));
        inventory.files[entry.relative] = hash;
        return copyright::WalkStep::kContinue;
      });
  if (walked) return walked;
  if (inventory.files.empty()) return ErrNothingToPack;
  TRY(zip.Add(kInventoryName, json::Write(inventory)));
  return zip.Finish();
}

}  // namespace tavelund::deploy
