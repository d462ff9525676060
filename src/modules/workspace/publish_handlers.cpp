// Operations around publishing a project.
#include <filesystem>

#include "core/files.h"
#include "harness/errors.h"
#include "modules/workspace/workspace_module.h"
#include "workspace/copyright/provenance_write.h"

namespace tavelund::modules::workspace {

core::Result<deploy::DeployCheck> Module::InspectDeploy(const core::Context&,
                                                        const RootRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  // A std::string can carry a NUL, but a system call stops reading a path there and would look at
  // a shorter one. Hence the refusal before the path is used.
  if (root.find('\0') != std::string::npos) return harness::ErrPathHasNul;
  std::error_code ec;
  // A relative root is taken from the process's working directory. The folder need not exist, and
  // the error_code form reports a failure instead of throwing.
  const std::filesystem::path absolute = std::filesystem::absolute(root, ec);
  if (ec) return core::PathError("abs", root, ec.value());
  // Whatever the inspection finds is part of the answer; only an unresolvable root fails.
  return deploy::CheckDeploy(absolute.lexically_normal().string());
}

core::Result<tavelund::workspace::copyright::ProvenanceRecord> Module::SaveProvenance(
    const core::Context&, const ProvenanceRequest& request) {
  // Only the folder is settled here. Rules on the fields, such as the need for a licence, are
  // SaveProvenanceRecord's, and its error goes out unchanged.
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  return tavelund::workspace::copyright::SaveProvenanceRecord(
      root,
      {.FilePath = request.filePath,
       .Source = request.source,
       .Author = request.author,
       .License = request.license,
       .Attribution = request.attribution,
       .Notes = request.notes},
      std::chrono::system_clock::now());
}

}  // namespace tavelund::modules::workspace
