// Operations on a project's files.
#include "modules/workspace/handlers.h"
#include "modules/workspace/payloads.h"
#include "modules/workspace/workspace_module.h"
#include "workspace/file_ops.h"
#include "workspace/file_tree.h"

namespace tavelund::modules::workspace {

namespace files = tavelund::workspace;
using handlers::Reply;
using handlers::ReplyOk;
using handlers::Decode;

Module::Answer Module::GetTree(const core::Context&, std::string_view payload) {
  core::Result<TreeRequest> request = Decode<TreeRequest>(payload);
  if (!request) return {"", request.error()};
  core::Result<std::string> root = resolveRoot(request->slug, request->root);
  if (!root) return {"", root.error()};
  return Reply(files::ReadTree(*root, request->maxDepth));
}

Module::Answer Module::ReadFile(const core::Context&, std::string_view payload) {
  core::Result<PathRequest> request = Decode<PathRequest>(payload);
  if (!request) return {"", request.error()};
  core::Result<std::string> root = resolveRoot(request->slug, request->root);
  if (!root) return {"", root.error()};
  core::Result<std::string> content = files::ReadFile(*root, request->path);
  if (!content) return {"", content.error()};
  return {json::Write(FileContent{std::move(*content)}), {}};
}

Module::Answer Module::WriteFile(const core::Context&, std::string_view payload) {
  core::Result<WriteRequest> request = Decode<WriteRequest>(payload);
  if (!request) return {"", request.error()};
  core::Result<std::string> root = resolveRoot(request->slug, request->root);
  if (!root) return {"", root.error()};
  return ReplyOk(files::WriteFile(*root, request->path, request->content));
}

Module::Answer Module::CreateFile(const core::Context&, std::string_view payload) {
  core::Result<PathRequest> request = Decode<PathRequest>(payload);
  if (!request) return {"", request.error()};
  core::Result<std::string> root = resolveRoot(request->slug, request->root);
  if (!root) return {"", root.error()};
  return ReplyOk(files::CreateFile(*root, request->path));
}

Module::Answer Module::CreateFolder(const core::Context&, std::string_view payload) {
  core::Result<PathRequest> request = Decode<PathRequest>(payload);
  if (!request) return {"", request.error()};
  core::Result<std::string> root = resolveRoot(request->slug, request->root);
  if (!root) return {"", root.error()};
  return ReplyOk(files::CreateFolder(*root, request->path));
}

}  // namespace tavelund::modules::workspace
