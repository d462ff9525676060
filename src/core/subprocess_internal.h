// What the two ways of starting a child share: pipes, the child's environment and argument
// arrays, and the started child. Used only by the subprocess files.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "core/result.h"
#include "core/subprocess.h"

namespace tavelund::core::internal {

std::string ErrnoText(int err);

struct Pipe {
  int read = -1;
  int write = -1;
};
Result<Pipe> MakePipe();
void CloseFd(int& fd);

// This process's environment with `extra` ("NAME=value") replacing entries of those names and the
// `unset` names left out.
std::vector<std::string> BuildEnvironment(const std::vector<std::string>& extra,
                                          const std::vector<std::string>& unset);
// The NULL-terminated array exec wants, pointing into `strings`.
std::vector<char*> PointerArray(std::vector<std::string>& strings);

struct Spawned {
  pid_t pid = -1;
  Pipe out;
  Pipe err;
};

// The pipes the child writes its output to, as `output` asks: none for kDiscard, one for
// kCombined, two for kSeparate. On failure nothing stays open.
Error OpenOutputPipes(OutputMode output, Spawned& child);

// Starts a command whose child_setup must run before exec, at `path` (looked up already), and
// waits until it has exec'd or said why it could not.
Result<Spawned> SpawnWithSetup(const Command& command, const std::string& path);

}  // namespace tavelund::core::internal
