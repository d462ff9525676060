// Starts the preview server of a folder, prints its URL and serves until SIGINT or SIGTERM:
// what bench/preview/run.sh measures with wrk.
#include <csignal>
#include <iostream>

#include "preview/server_table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: preview_serve_bench FOLDER\n";
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  // Blocked before the server's thread starts, so only sigwait below receives them.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  tavelund::preview::ServerTable table;
  auto url = table.GetOrStartServer(argv[1]);
  if (!url) {
    std::cerr << url.error().message() << "\n";
    return 1;
  }
  std::cout << url.value() << std::endl;
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
