#!/usr/bin/env bash
# ReadTree against `find` on the same generated project: 20,000 files in nested folders and a
# node_modules of 50,000 files that both skip.
#   bench/workspace/read_tree_vs_find.sh [BUILD_DIR]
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

cmake --build "$build_dir" --target read_tree_cli >/dev/null
cd "$corpus"
echo "entries seen: editor $("$build_dir/bench/workspace/read_tree_cli" .), find $(find . -path ./node_modules -prune -o -print | wc -l)"
hyperfine -N --warmup 3 --runs 30 --export-markdown "$build_dir/read_tree_vs_find.md" \
  "$build_dir/bench/workspace/read_tree_cli ." \
  "find . -path ./node_modules -prune -o -print"
