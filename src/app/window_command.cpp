#include "app/window_command.h"

#include <iostream>

namespace tavelund::app {

int RunWindowCommand(App&) {
  std::cerr << "the window is not available in this build; try --help\n";
  return 2;
}

}  // namespace tavelund::app
