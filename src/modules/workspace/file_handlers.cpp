// Operations on a project's files. Each resolves the project's folder first: the slug's, or the
// root the caller gave.
#include "core/base64.h"
#include "modules/workspace/workspace_module.h"
#include "workspace/file_ops.h"
#include "workspace/file_tree.h"

namespace tavelund::modules::workspace {

namespace files = tavelund::workspace;

// TRY returns the error at once, so a project that cannot be resolved does not reach the file
// functions here or below. A maxDepth left out of the payload arrives as 0 and is passed on as it
// is.
core::Result<files::FileNode> Module::GetTree(const core::Context&, const TreeRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  return files::ReadTree(root, request.maxDepth);
}

core::Result<FileContent> Module::ReadFile(const core::Context&, const PathRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  return FileContent{TRY(files::ReadFile(root, request.path))};
}

// JSON strings cannot carry arbitrary bytes, hence Base64. The size is that of the file and not of
// the encoded text: 4 bytes give 8 characters and a size of 4.
core::Result<FileBytes> Module::ReadFileBytes(const core::Context&, const PathRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  const std::string bytes = TRY(files::ReadFile(root, request.path));
  return FileBytes{core::Base64Encode(bytes), static_cast<std::int64_t>(bytes.size())};
}

// OkOr turns the plain Error of the write into the reply: an ok on success, else the error.
core::Result<kernel::Ok> Module::WriteFile(const core::Context&, const WriteRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  return kernel::OkOr(files::WriteFile(root, request.path, request.content));
}

core::Result<kernel::Ok> Module::CreateFile(const core::Context&, const PathRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  return kernel::OkOr(files::CreateFile(root, request.path));
}

core::Result<kernel::Ok> Module::CreateFolder(const core::Context&, const PathRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  return kernel::OkOr(files::CreateFolder(root, request.path));
}

}  // namespace tavelund::modules::workspace
