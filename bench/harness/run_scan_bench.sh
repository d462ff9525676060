#!/usr/bin/env bash
# ScanContent against ripgrep on the generated 100 MB corpus (kept in the build folder).
# Usage: bench/harness/run_scan_bench.sh [BUILD_DIR]
set -euo pipefail
build="${1:-$(dirname "$0")/../../build}"
ninja -j2 -C "$build" harness_scan_bench harness_bench_corpus >/dev/null
dir="$build/bench/harness"
cd "$dir"
./harness_scan_bench verify corpus.txt
./harness_scan_bench scan corpus.txt 5
echo "ripgrep matching lines: $(rg -c -f patterns.txt corpus.txt)"
# --output=pipe: a program writing to /dev/null may stop at its first match.
hyperfine --warmup 2 --runs 10 --output=pipe \
  './harness_scan_bench scan corpus.txt' \
  'rg -f patterns.txt corpus.txt'
