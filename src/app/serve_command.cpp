#include "app/serve_command.h"

#include <iostream>

namespace tavelund::app {

int RunServeCommand(App&, std::span<const std::string>) {
  std::cerr << "serve mode is not available in this build\n";
  return 2;
}

}  // namespace tavelund::app
