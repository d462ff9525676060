#!/usr/bin/env bash
# The manifest hash against hashing the same files with find and sha256sum, on a generated
# project: 5,000 small sources, 40 pictures of 4 MiB, and a node_modules of 10,000 files that
# both skip.
#   bench/copyright/manifest_vs_sha256sum.sh [BUILD_DIR]
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="$(cd "${1:-$repo_root/build}" && pwd)"
corpus="$build_dir/bench-corpus/manifest"

if [ ! -f "$corpus/.complete" ]; then
  rm -rf "$corpus"
  mkdir -p "$corpus"
  python3 - "$corpus" <<'PY'
import os, sys
root = sys.argv[1]
for i in range(5000):
    folder = os.path.join(root, "src", f"dir_{i % 50}", f"sub_{i % 7}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"file_{i}.js"), "w") as f:
        f.write("export const x = %d;\n" % i * 20)
os.makedirs(os.path.join(root, "dist", "img"), exist_ok=True)
for i in range(40):
    with open(os.path.join(root, "dist", "img", f"photo_{i}.png"), "wb") as f:
        f.write(os.urandom(4 << 20))
for i in range(10000):
    folder = os.path.join(root, "node_modules", f"pkg_{i % 100}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"m_{i}.js"), "w") as f:
        f.write("module.exports = %d;\n" % i)
PY
  touch "$corpus/.complete"
fi

cmake --build "$build_dir" --target manifest_cli >/dev/null
cd "$corpus"
baseline='find . \( -name node_modules -o -name .git -o -name .oskaro \) -prune -o -type f -exec sha256sum {} + | LC_ALL=C sort -k2 | sha256sum'
echo "files: editor $("$build_dir/bench/copyright/manifest_cli" . | cut -d' ' -f2), baseline $(sh -c "${baseline%%|*}" | wc -l)"
hyperfine -N --warmup 2 --runs 10 --export-markdown "$build_dir/manifest_vs_sha256sum.md" \
  "$build_dir/bench/copyright/manifest_cli ." \
  "sh -c '$baseline'"
