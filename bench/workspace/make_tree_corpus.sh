#!/usr/bin/env bash
# Makes (once) the generated project the tree benchmarks walk and prints its folder: 20,000 files
# in nested folders (about 22,000 entries in all) and a node_modules of 50,000 files that every
# walker skips.
#   bench/workspace/make_tree_corpus.sh [BUILD_DIR]
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${1:-$repo_root/build}"
corpus="$build_dir/bench-corpus/read-tree"

if [ ! -f "$corpus/.complete" ]; then
  rm -rf "$corpus"
  mkdir -p "$corpus"
  python3 - "$corpus" <<'PY'
import os, sys
root = sys.argv[1]
def fill(base, files, fanout):
    made = 0
    stack = [(base, 0)]
    while made < files:
        folder, depth = stack.pop(0)
        os.makedirs(folder, exist_ok=True)
        for i in range(10):
            if made >= files:
                break
            with open(os.path.join(folder, f"file_{i}.js"), "w") as f:
                f.write("export const x = %d;\n" % made)
            made += 1
        if depth < 6:
            for j in range(fanout):
                stack.append((os.path.join(folder, f"dir_{j}"), depth + 1))
fill(os.path.join(root, "src"), 20000, 4)
fill(os.path.join(root, "node_modules"), 50000, 5)
PY
  touch "$corpus/.complete"
fi
echo "$corpus"
