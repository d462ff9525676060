// Test helper: one editor process changing the project list, so that tests can run several at
// once. Usage: project_list_worker LIST_FILE PROJECTS_DIR WORKER COUNT
// It waits until its standard input closes (the start signal for all workers together), then
// for each i below COUNT creates "new-WORKER-i", renames "keep-WORKER-i" to "renamed WORKER i"
// and deletes "gone-WORKER-i". Any failure is printed and ends it with status 1.
#include <unistd.h>

#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "workspace/project_registry.h"

int main(int argc, char** argv) {
  using tavelund::workspace::ProjectRegistry;
  if (argc != 5) {
    std::fputs("usage: project_list_worker LIST_FILE PROJECTS_DIR WORKER COUNT\n", stderr);
    return 2;
  }
  const std::string worker = argv[3];
  const int count = std::stoi(argv[4]);
  char ignored;
  while (::read(STDIN_FILENO, &ignored, 1) > 0) {
  }
  ProjectRegistry registry(argv[1], argv[2], nullptr);
  for (int i = 0; i < count; ++i) {
    const std::string n = fmt::format("{}-{}", worker, i);
    const tavelund::core::Error failures[] = {
        registry.CreateProject("new " + n, "new-" + n, "").err(),
        registry.RenameProject("keep-" + n, fmt::format("renamed {} {}", worker, i)).err(),
        registry.DeleteProject("gone-" + n),
    };
    for (const tavelund::core::Error& err : failures) {
      if (err) {
        fmt::print(stderr, "worker {} step {}: {}\n", worker, i, err.message());
        return 1;
      }
    }
  }
  return 0;
}
