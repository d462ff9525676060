// Cost of the kernel's share of every interface request: one dispatch through the registry to a
// module that does nothing, and strict decoding of a typical request body.
#include <benchmark/benchmark.h>

#include "kernel/payload.h"
#include "kernel/registry.h"

namespace tavelund::kernel {
namespace {

class TrivialModule : public Module {
 public:
  core::Error Init(const core::Context&) override { return {}; }
  core::Partial<std::string> Invoke(const core::Context&, std::string_view,
                                    std::string_view) override {
    return {"{}", {}};
  }
  // Built afresh on every call, as a real module's manifest is.
  ModuleManifest Manifest() const override {
    ModuleManifest m;
    m.ID = "workspace";
    m.DisplayName = "워크스페이스";
    m.Category = "core";
    m.Capabilities = std::vector<std::string>{"workspace:read", "workspace:write"};
    m.Operations = {"listProjects", "createProject", "getProject", "renameProject", "deleteProject",
                    "getTree",      "readFile",      "writeFile",  "createFile",    "createFolder"};
    m.MinLauncherVersion = "0.1.0";
    m.States = {"ready"};
    return m;
  }
};

void BM_RegistryInvoke(benchmark::State& state) {
  ModuleRegistry registry;
  (void)registry.Register(std::make_shared<TrivialModule>());
  const core::Context ctx = core::Context::Background();
  for (auto _ : state) {
    auto answer = registry.Invoke(ctx, "workspace", "writeFile", "{}");
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_RegistryInvoke);

struct WriteFileRequest {
  std::string slug;
  std::string path;
  std::string content;
  bool create = false;
  std::vector<std::string> tags;
};
constexpr auto JsonFields(std::type_identity<WriteFileRequest>) {
  using R = WriteFileRequest;
  return std::tuple{json::Field("slug", &R::slug), json::Field("path", &R::path),
                    json::Field("content", &R::content), json::Field("create", &R::create),
                    json::Field("tags", &R::tags)};
}

// About 200 bytes, the size of a typical file-save request.
constexpr std::string_view kPayload =
    R"({"slug":"math-quiz-3","path":"src/pages/quiz.html","content":"<main class=\"edu-card\">)"
    R"(\n  <h1>분수의 덧셈</h1>\n  <edu-quiz-item type=\"choice\"></edu-quiz-item>\n</main>",)"
    R"("create":true,"tags":["quiz","grade-3"]})";

void BM_DecodePayload(benchmark::State& state) {
  for (auto _ : state) {
    WriteFileRequest request;
    core::Error err = DecodePayload(kPayload, request);
    benchmark::DoNotOptimize(err);
    benchmark::DoNotOptimize(request);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload.size()));
}
BENCHMARK(BM_DecodePayload);

}  // namespace
}  // namespace tavelund::kernel

BENCHMARK_MAIN();
