// Starts the deployment store's test worker (deployment_store_worker.cpp) as a child process, for
// the tests of several processes sharing the store.
#pragma once

#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace tavelund::deploy::testing {

// Starts the worker with `args` after its own path; its standard input and output are `stdin_fd`
// and `stdout_fd` when not -1. Returns the process id, or -1 when it could not be started.
inline pid_t StartStoreWorker(std::vector<std::string> args, int stdin_fd = -1, int stdout_fd = -1) {
  args.insert(args.begin(), DEPLOYMENT_STORE_WORKER);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, DEPLOYMENT_STORE_WORKER, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace tavelund::deploy::testing
