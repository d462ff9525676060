// Whole-window measurements, driven by compare_chromium.py (which runs this under a virtual
// display and sets the process up):
//   window_bench bridge N         N sequential InvokeModule round trips from the page
//   window_bench first-paint      the page's first contentful paint (epoch ms), then waits for
//                                 a line on standard input so the caller can read memory use
//   window_bench dump-assets DIR  writes the packed interface to DIR for the Chromium side
// Each prints one JSON object on standard output.
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/app.h"
#include "app/assets/packed_assets.h"
#include "app/window/page_probe.h"
#include "kernel/testing/fake_module.h"

namespace {

using namespace tavelund;

int Fail(const std::string& message) {
  std::cerr << "window_bench: " << message << '\n';
  return 1;
}

int Bridge(int calls) {
  kernel::ModuleRegistry registry;
  if (registry.Register(std::make_shared<kernel::fakes::FakeModule>(
          kernel::fakes::FakeModule::ValidManifest("bench", {"echo"})))) {
    return Fail("cannot register the bench module");
  }
  app::App app(registry);
  const std::string body = fmt::format(R"JS(
    const t = window.tavelund;
    for (let i = 0; i < 200; i++) await t.InvokeModule('bench', 'echo', '{{}}');  // warm-up
    const start = performance.now();
    for (let i = 0; i < {0}; i++) await t.InvokeModule('bench', 'echo', '{{}}');
    const invoke = (performance.now() - start) / {0};
    const infoStart = performance.now();
    for (let i = 0; i < {0}; i++) await t.GetAppInfo();
    const info = (performance.now() - infoStart) / {0};
    return {{ calls: {0}, invokeMsPerCall: invoke, getAppInfoMsPerCall: info }};)JS",
                                       calls);
  core::Result<std::string> result = app::RunPageProbe(app, body);
  if (!result) return Fail(result.error().message());
  std::cout << *result << std::endl;
  return 0;
}

int FirstPaint() {
  kernel::ModuleRegistry registry;
  app::App app(registry);
  // Paint timing entries appear once painted; the observer also sees ones already recorded.
  const std::string body = R"JS(
    const fcp = await new Promise((resolve) => {
      const seen = performance.getEntriesByName('first-contentful-paint')[0];
      if (seen) return resolve(seen.startTime);
      new PerformanceObserver((list, observer) => {
        const entry = list.getEntriesByName('first-contentful-paint')[0];
        if (entry) { observer.disconnect(); resolve(entry.startTime); }
      }).observe({ type: 'paint', buffered: true });
    });
    return { firstContentfulPaintEpochMs: performance.timeOrigin + fcp };)JS";
  core::Result<std::string> result = app::RunPageProbe(app, body, [](const std::string& value) {
    std::cout << value << std::endl;
    std::string line;
    std::getline(std::cin, line);  // the caller measures memory, then lets the window close
  });
  return result ? 0 : Fail(result.error().message());
}

int DumpAssets(const std::filesystem::path& folder) {
  for (const app::PackedAsset& asset : app::AllPackedAssets()) {
    const std::filesystem::path file = folder / std::filesystem::path(asset.path).relative_path();
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(asset.bytes.data()),
              static_cast<std::streamsize>(asset.bytes.size()));
    if (!out) return Fail("cannot write " + file.string());
  }
  std::cout << fmt::format(R"({{"assets":{}}})", app::AllPackedAssets().size()) << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "bridge") return Bridge(argc > 2 ? std::stoi(argv[2]) : 1000);
  if (mode == "first-paint") return FirstPaint();
  if (mode == "dump-assets" && argc > 2) return DumpAssets(argv[2]);
  return Fail("usage: window_bench bridge [N] | first-paint | dump-assets DIR");
}
