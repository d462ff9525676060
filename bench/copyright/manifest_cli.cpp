// Prints a folder's manifest hash and file count: the editor's side of manifest_vs_sha256sum.sh.
#include <iostream>

#include "workspace/copyright/manifest.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: manifest_cli DIR\n";
    return 2;
  }
  auto manifest = tavelund::workspace::copyright::CalculateManifest(argv[1]);
  if (!manifest) {
    std::cerr << manifest.error().message() << '\n';
    return 1;
  }
  std::cout << manifest->hash << ' ' << manifest->file_hashes.size() << '\n';
  return 0;
}
