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

namespace {

// Decodes the request and resolves its project root, then hands both to `run`.
template <typename Request, typename Run>
Module::Answer WithRoot(const Module& module, std::string_view payload, Run run) {
  core::Result<Request> request = Decode<Request>(payload);
  if (!request) return {"", request.error()};
  core::Result<std::string> root = module.resolveRoot(request->slug, request->root);
  if (!root) return {"", root.error()};
  return run(*request, *root);
}

}  // namespace

Module::Answer Module::GetTree(const core::Context&, std::string_view payload) {
  return WithRoot<TreeRequest>(*this, payload, [](const TreeRequest& request, const std::string& root) {
    return Reply(files::ReadTree(root, request.maxDepth));
  });
}

Module::Answer Module::ReadFile(const core::Context&, std::string_view payload) {
  return WithRoot<PathRequest>(*this, payload, [](const PathRequest& request, const std::string& root) {
    core::Result<std::string> content = files::ReadFile(root, request.path);
    if (!content) return Answer{"", content.error()};
    return Answer{json::Write(FileContent{std::move(*content)}), {}};
  });
}

Module::Answer Module::WriteFile(const core::Context&, std::string_view payload) {
  return WithRoot<WriteRequest>(*this, payload, [](const WriteRequest& request, const std::string& root) {
    return ReplyOk(files::WriteFile(root, request.path, request.content));
  });
}

Module::Answer Module::CreateFile(const core::Context&, std::string_view payload) {
  return WithRoot<PathRequest>(*this, payload, [](const PathRequest& request, const std::string& root) {
    return ReplyOk(files::CreateFile(root, request.path));
  });
}

Module::Answer Module::CreateFolder(const core::Context&, std::string_view payload) {
  return WithRoot<PathRequest>(*this, payload, [](const PathRequest& request, const std::string& root) {
    return ReplyOk(files::CreateFolder(root, request.path));
  });
}

}  // namespace tavelund::modules::workspace
