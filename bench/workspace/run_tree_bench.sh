#!/usr/bin/env bash
# The tree walk's comparisons, each in one run:
#   1. tree_walk_bench: ReadTree beside an fts walk on a 22-entry project and on the generated
#      22,000-entry tree (Google Benchmark, in process);
#   2. `tavelund-editor invoke workspace getTree` on that tree beside
#      `find … -printf '%s\n'`, which lists and stats the same entries (hyperfine, whole
#      processes, start-up included).
#   bench/workspace/run_tree_bench.sh [BUILD_DIR]
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${1:-$repo_root/build}"
corpus="$("$repo_root/bench/workspace/make_tree_corpus.sh" "$build_dir")"
cmake --build "$build_dir" --target tree_walk_bench tavelund-editor >/dev/null

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" LOCALAPPDATA="$home" USERPROFILE="$home"

TAVELUND_TREE_CORPUS="$corpus" "$build_dir/bench/workspace/tree_walk_bench" \
  --benchmark_min_time=1 "${@:2}"

# The folders the tree leaves out, and its depth limit.
skip='( -type d ( -name .git -o -name node_modules -o -name .pnpm-store -o -name dist -o -name build -o -name .next -o -name .cache -o -name .vite ) -prune )'
payload="{\"root\":\"$corpus\"}"
editor_paths="$("$build_dir/tavelund-editor" invoke workspace getTree "$payload" | grep -o '"path"' | wc -l)"
echo "entries seen: editor $((editor_paths - 1)), find" \
  "$(find "$corpus" -mindepth 1 -maxdepth 10 $skip -o -printf '%s\n' | wc -l)"
# hyperfine -N splits each command as a shell would, without running one.
hyperfine -N --warmup 5 --runs 40 --export-markdown "$build_dir/get_tree_vs_find.md" \
  "$build_dir/tavelund-editor invoke workspace getTree '$payload'" \
  "find $corpus -mindepth 1 -maxdepth 10 $skip -o -printf '%s\n'"
