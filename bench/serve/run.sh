#!/usr/bin/env bash
# Serve-mode bridge round trip: starts `tavelund-editor --serve --port 0` with a private home,
# then times 1,000 sequential bridge calls from a C++ keep-alive client and from a page in
# headless Chromium. Not part of the tests; figures go to standard output.
#   bench/serve/run.sh [BUILD_DIR] [CALLS]
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${1:-${TAVELUND_BUILD_DIR:-$repo_root/build}}"
calls="${2:-1000}"
cmake --build "$build_dir" --target tavelund-editor serve_bridge_bench >/dev/null

home="$(mktemp -d)"
out="$home/serve.out"
cleanup() {
  if [ -n "${editor_pid:-}" ]; then kill "$editor_pid" 2>/dev/null || true; wait "$editor_pid" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT
HOME="$home" LOCALAPPDATA="$home" USERPROFILE="$home" "$build_dir/tavelund-editor" --serve --port 0 >"$out" 2>"$home/serve.err" &
editor_pid=$!
url=""
for _ in $(seq 100); do
  url="$(grep -o 'http://127\.0\.0\.1:[0-9]*/#token=[0-9a-f]*' "$out" || true)"
  [ -n "$url" ] && break
  sleep 0.05
done
[ -n "$url" ] || { echo "the editor printed no URL" >&2; cat "$home/serve.err" >&2; exit 1; }

echo "== serve-mode bridge round trip ($(nproc) cores, $(date -u +%Y-%m-%dT%H:%MZ))"
"$build_dir/bench/serve/serve_bridge_bench" "$url" "$calls"
if [ -x /usr/bin/chromium ] && [ -d "$repo_root/frontend/node_modules/playwright-core" ]; then
  node "$repo_root/bench/serve/browser_bench.mjs" "$url" "$calls"
fi
