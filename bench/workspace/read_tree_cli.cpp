// Reads a project's tree once and prints how many entries it holds: the editor's side of the
// comparison with `find` in read_tree_vs_find.sh.
#include <cstdio>

#include "workspace/file_tree.h"

namespace {
std::size_t Count(const tavelund::workspace::FileNode& node) {
  std::size_t count = 1;
  for (const auto& child : node.Children) count += Count(child);
  return count;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_tree_cli PROJECT_DIR\n");
    return 2;
  }
  auto tree = tavelund::workspace::ReadTree(argv[1], 64);
  if (!tree) {
    std::fprintf(stderr, "%s\n", tree.error().message().c_str());
    return 1;
  }
  std::printf("%zu\n", Count(*tree));
  return 0;
}
