// ReadTree beside a plain fts walk (what find is built on) over the same folders: a 22-entry
// project like one a template makes, and the 22,000-entry tree of make_tree_corpus.sh (given in
// TAVELUND_TREE_CORPUS; run_tree_bench.sh sets it). The fts walk stats every entry, skips the
// folders the tree leaves out and stops at the same depth, but builds and sorts nothing.
#include <benchmark/benchmark.h>
#include <fts.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "workspace/file_tree.h"
#include "workspace/file_tree_walker.h"

namespace {

namespace fs = std::filesystem;
using namespace tavelund;

// The match is on the whole name, so a folder "build" is left out while "builds" is kept. FtsWalk
// asks only about directories, so a plain file called "dist" still counts.
bool Ignored(std::string_view name) {
  constexpr std::array<std::string_view, 8> kIgnored = {
      ".git", "node_modules", ".pnpm-store", "dist", "build", ".next", ".cache", ".vite"};
  for (std::string_view ignored : kIgnored) {
    if (name == ignored) return true;
  }
  return false;
}

// The entries seen; their sizes are summed as the tree has them.
std::size_t FtsWalk(const std::string& root) {
  // fts_open wants a null-terminated array of non-const paths, hence the cast and the closing
  // nullptr. FTS_PHYSICAL reports symbolic links as links instead of following them.
  char* paths[] = {const_cast<char*>(root.c_str()), nullptr};
  FTS* fts = ::fts_open(paths, FTS_PHYSICAL, nullptr);
  if (fts == nullptr) return 0;
  std::size_t seen = 0;
  std::int64_t bytes = 0;
  while (FTSENT* entry = ::fts_read(fts)) {
    // fts hands out a folder twice, before its contents (FTS_D) and after them (FTS_DP); only the
    // first visit counts. Level 0 is the root, left out here just as the tree benchmark subtracts
    // 1 for it.
    if (entry->fts_info == FTS_DP || entry->fts_level == 0) continue;
    if (entry->fts_info == FTS_D) {
      const bool ignored = Ignored(entry->fts_name);
      // A folder at the depth limit is counted but not entered; an ignored one is neither, which
      // is why the flag is tested again before the count.
      if (ignored || entry->fts_level >= workspace::kDefaultTreeDepth) {
        ::fts_set(fts, entry, FTS_SKIP);
      }
      if (ignored) continue;
    } else if (entry->fts_statp != nullptr) {
      bytes += entry->fts_statp->st_size;
    }
    ++seen;
  }
  ::fts_close(fts);
  // Nothing else uses the sum, so without this the compiler could drop the additions.
  benchmark::DoNotOptimize(bytes);
  return seen;
}

// Counts the node itself plus everything under it: a root holding one folder with two files gives
// 4, of which 3 are entries.
std::size_t CountNodes(const workspace::FileNode& node) {
  std::size_t count = 1;
  for (const workspace::FileNode& child : node.Children) count += CountNodes(child);
  return count;
}

// The 22 entries of a small project: 18 files in 4 folders.
const std::string& SmallProject() {
  // Built once, on the first call, from a cleared folder, so files left by an earlier run cannot
  // change the count.
  static const std::string root = [] {
    const fs::path dir = fs::temp_directory_path() / "tavelund-tree-bench-small";
    fs::remove_all(dir);
    for (const char* file :
         {"README.md", "AGENTS.md", "index.html", "package.json", "package-lock.json",
          "vite.config.js", ".gitignore", "src/main.js", "src/App.jsx", "src/style.css",
          "src/api.js", "src/components/Header.jsx", "src/components/Footer.jsx",
          "src/components/Card.jsx", "public/favicon.svg", "public/robots.txt",
          "assets/logo.png", "assets/photo.jpg"}) {
      const fs::path path = dir / file;
      fs::create_directories(path.parent_path());
      // The temporary stream closes at the end of the statement, so the file is flushed before a
      // walk can read it.
      std::ofstream(path) << "export const sample = '" << file << "';\n";
    }
    return dir.string();
  }();
  return root;
}

const char* LargeTree() { return std::getenv("TAVELUND_TREE_CORPUS"); }

void ReadTree(benchmark::State& state, const std::string& root) {
  std::size_t entries = 0;
  for (auto _ : state) {
    auto tree = workspace::ReadTree(root, 0);
    if (!tree) {
      // SkipWithError does not leave the loop by itself, so the return has to follow it.
      state.SkipWithError(tree.error().message().c_str());
      return;
    }
    entries = CountNodes(*tree) - 1;
    benchmark::DoNotOptimize(tree);
  }
  state.counters["entries"] = static_cast<double>(entries);
}

void ReadTreeOneThread(benchmark::State& state, const std::string& root) {
  const workspace::internal::WalkOptions one_thread{
      .fan_out_after_entries = workspace::internal::kNeverFanOut};
  for (auto _ : state) {
    auto children = workspace::internal::WalkFolder(root, "", 1, one_thread);
    if (!children) {
      state.SkipWithError(children.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(children);
  }
}

void Fts(benchmark::State& state, const std::string& root) {
  std::size_t entries = 0;
  for (auto _ : state) entries = FtsWalk(root);
  state.counters["entries"] = static_cast<double>(entries);
}

// SmallProject() is evaluated before the timed loop begins, so making the files costs no measured
// time.
void BM_SmallProject_ReadTree(benchmark::State& state) { ReadTree(state, SmallProject()); }
void BM_SmallProject_Fts(benchmark::State& state) { Fts(state, SmallProject()); }

template <void (*Body)(benchmark::State&, const std::string&)>
void OnLargeTree(benchmark::State& state) {
  const char* root = LargeTree();
  // Checked before Body runs because building its std::string parameter from a null pointer is
  // undefined. The other benchmarks still run.
  if (root == nullptr) {
    state.SkipWithError("TAVELUND_TREE_CORPUS is not set (bench/workspace/run_tree_bench.sh sets it)");
    return;
  }
  Body(state, root);
}

BENCHMARK(BM_SmallProject_ReadTree);
BENCHMARK(BM_SmallProject_Fts);
BENCHMARK(OnLargeTree<ReadTree>)->Name("BM_LargeTree_ReadTree")->Unit(benchmark::kMillisecond);
BENCHMARK(OnLargeTree<ReadTreeOneThread>)
    ->Name("BM_LargeTree_ReadTreeOneThread")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(OnLargeTree<Fts>)->Name("BM_LargeTree_Fts")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
