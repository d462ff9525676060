// Operations on a project's preview server.
#include "modules/workspace/workspace_module.h"

namespace tavelund::modules::workspace {

// An unresolved root returns before any server is asked for, and TRY passes on the table's own
// error.
core::Result<PreviewUrl> Module::GetPreviewUrl(const core::Context&, const RootRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  return PreviewUrl{.url = TRY(preview_.servers->GetOrStartServer(root))};
}

core::Result<BuildResultOpened> Module::OpenBuildResult(const core::Context&, const RootRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  core::Partial<preview::PreviewOpened> opened = preview::ServeAndOpen(*preview_.servers, root, preview_.browser);
  // A failed opening gives back the error alone: whatever address the partial result holds is not
  // part of the reply.
  if (opened.error) return opened.error;
  return BuildResultOpened{.chrome = opened.value.chrome, .url = opened.value.url};
}

}  // namespace tavelund::modules::workspace
