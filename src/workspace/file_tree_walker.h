// The walk behind ReadTree: one folder's entries at a time, on the calling thread until the tree
// proves large enough to pay for helper threads.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "core/result.h"
#include "workspace/file_tree.h"

namespace tavelund::workspace::internal {

// Starting a thread costs about as much as listing fifty entries, and most projects a teacher
// opens hold a few dozen: helpers only start once this many entries have been listed and
// folders are still waiting.
inline constexpr std::size_t kFanOutAfterEntries = 2048;

struct WalkOptions {
  int max_depth = kDefaultTreeDepth;
  // Entries listed on the calling thread before helpers may start; the largest value never starts
  // any.
  std::size_t fan_out_after_entries = kFanOutAfterEntries;
  // Helpers started at that point; 0 means one fewer than the cores this process may use.
  unsigned helper_threads = 0;
};

inline constexpr std::size_t kNeverFanOut = std::numeric_limits<std::size_t>::max();

// The entries of the folder `dir` (whose own path relative to the root is `rel_prefix`) at
// `depth`, each folder's children filled down to `options.max_depth`, sorted as buildSubTree
// promises. The result and the error do not depend on the options: a failure seen while helpers
// ran is reported as the walk on one thread reports it (the first failing folder, in byte order
// of names, depth first). Errors: "open <path>: …" or "readdirent <path>: …" from the file
// system.
core::Result<std::vector<FileNode>> WalkFolder(const std::string& dir,
                                               const std::string& rel_prefix, int depth,
                                               const WalkOptions& options);

}  // namespace tavelund::workspace::internal
