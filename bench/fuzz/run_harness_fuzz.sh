#!/usr/bin/env bash
# Builds the safety harness fuzz targets with clang (libFuzzer + AddressSanitizer) and runs each
# for a bounded time. Skips quietly when clang is not installed.
# Usage: bench/fuzz/run_harness_fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
set -euo pipefail
seconds="${1:-60}"
shift || true
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
out="$repo/build-fuzz"
if ! command -v clang++ >/dev/null; then
  echo "clang++ not found: fuzz targets skipped"
  exit 0
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(harness_command_fuzz harness_safe_path_fuzz harness_url_fuzz harness_scan_fuzz harness_audit_fuzz)
fi

mkdir -p "$out/obj"
flags=(-std=c++2b -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -Wno-builtin-macro-redefined -I "$here/harness_clang14_compat" -I "$repo/src"
       $(pkg-config --cflags re2 fmt))
libs=($(pkg-config --libs re2 fmt) -lpthread)

# Library sources once, instrumented for coverage but without libFuzzer's main.
objects=()
for src in "$repo"/src/core/*.cpp "$repo"/src/harness/*.cpp; do
  case "$src" in *_test.cpp) continue ;; esac
  obj="$out/obj/$(basename "$(dirname "$src")")_$(basename "$src" .cpp).o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then
    clang++ "${flags[@]}" -fsanitize=fuzzer-no-link -c "$src" -o "$obj"
  fi
  objects+=("$obj")
done

for target in "${targets[@]}"; do
  clang++ "${flags[@]}" -fsanitize=fuzzer "$here/$target.cpp" "${objects[@]}" "${libs[@]}" -o "$out/$target"
  corpus="$here/corpus-$target"
  mkdir -p "$corpus"
  dict=()
  [ -f "$here/$target.dict" ] && dict=(-dict="$here/$target.dict")
  echo "== $target: ${seconds}s"
  (cd "$out" && "./$target" "${dict[@]}" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 |
      grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)" || true)
done
