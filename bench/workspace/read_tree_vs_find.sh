#!/usr/bin/env bash
# ReadTree against `find` on the same generated project (make_tree_corpus.sh): 20,000 files in
# nested folders and a node_modules of 50,000 files that both skip.
#   bench/workspace/read_tree_vs_find.sh [BUILD_DIR]
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${1:-$repo_root/build}"
corpus="$("$repo_root/bench/workspace/make_tree_corpus.sh" "$build_dir")"

cmake --build "$build_dir" --target read_tree_cli >/dev/null
cd "$corpus"
echo "entries seen: editor $("$build_dir/bench/workspace/read_tree_cli" .), find $(find . -path ./node_modules -prune -o -print | wc -l)"
hyperfine -N --warmup 3 --runs 30 --export-markdown "$build_dir/read_tree_vs_find.md" \
  "$build_dir/bench/workspace/read_tree_cli ." \
  "find . -path ./node_modules -prune -o -print"
