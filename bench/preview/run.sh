#!/usr/bin/env bash
# The preview server against nginx (one worker, access log off, sendfile on) and `serve` (npm,
# request log off) on the same two files, in one run: wrk -t2 -c32 -d10s on a 2 KB index.html
# and a 200 KB app.js. Prints requests/s and p99 latency of each, and the preview's ratios.
# Not part of the tests. wrk and nginx are installed here on first use (apt), serve from this
# folder's package-lock.json.
#   bench/preview/run.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo_root="$(cd "$here/../.." && pwd)"
build_dir="${1:-${TAVELUND_BUILD_DIR:-$repo_root/build}}"
duration="${PREVIEW_BENCH_DURATION:-10s}"

if ! command -v wrk >/dev/null || { ! command -v nginx >/dev/null && [ ! -x /usr/sbin/nginx ]; }; then
  apt_get=(apt-get)
  [ "$(id -u)" -eq 0 ] || apt_get=(sudo apt-get)
  "${apt_get[@]}" install -y --no-install-recommends wrk nginx-light >/dev/null
fi
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
if [ ! -x "$here/node_modules/.bin/serve" ]; then
  (cd "$here" && npm ci --no-fund --no-audit >/dev/null)
fi
cmake --build "$build_dir" --target preview_serve_bench >/dev/null

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

site="$work/site"
mkdir -p "$site" "$work/nginx-temp"
python3 - "$site" <<'EOF'
import sys, os
site = sys.argv[1]
head = '<!doctype html>\n<html lang="ko">\n<meta charset="utf-8">\n<title>bench</title>\n<script src="app.js"></script>\n'
with open(os.path.join(site, "index.html"), "w") as f:
    f.write(head + "<p>" + "가" * ((2048 - len(head.encode()) - 8) // 3) + "</p>\n")
line = "console.log('preview benchmark line');\n"
with open(os.path.join(site, "app.js"), "w") as f:
    f.write(line * (200 * 1024 // len(line)))
EOF

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_for() {
  for _ in $(seq 100); do
    curl -fsS -o /dev/null "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "no answer from $1" >&2
  return 1
}

# Preview.
"$build_dir/bench/preview/preview_serve_bench" "$site" >"$work/preview.url" 2>"$work/preview.err" &
preview_pid=$!
pids+=($preview_pid)
for _ in $(seq 100); do [ -s "$work/preview.url" ] && break; sleep 0.05; done
preview_url="$(head -n1 "$work/preview.url")"
[ -n "$preview_url" ] || { cat "$work/preview.err" >&2; exit 1; }

# nginx: one worker as the current user, its files in the temporary folder.
nginx_port="$(free_port)"
cat >"$work/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
$( [ "$(id -u)" -eq 0 ] && echo "user $(id -un) $(id -gn);" )
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path $work/nginx-temp/body;
  proxy_temp_path $work/nginx-temp/proxy;
  fastcgi_temp_path $work/nginx-temp/fastcgi;
  uwsgi_temp_path $work/nginx-temp/uwsgi;
  scgi_temp_path $work/nginx-temp/scgi;
  types { text/html html; text/javascript js; }
  server {
    listen 127.0.0.1:$nginx_port;
    root $site;
  }
}
EOF
"$nginx_bin" -p "$work" -c "$work/nginx.conf" 2>"$work/nginx.out" &
nginx_pid=$!
pids+=($nginx_pid)
nginx_url="http://127.0.0.1:$nginx_port/"

# serve (npm).
serve_port="$(free_port)"
"$here/node_modules/.bin/serve" --no-request-logging --no-clipboard --no-port-switching \
  -l "tcp://127.0.0.1:$serve_port" "$site" >"$work/serve.out" 2>&1 &
serve_pid=$!
pids+=($serve_pid)
serve_url="http://127.0.0.1:$serve_port/"

wait_for "${preview_url}index.html"
wait_for "${nginx_url}index.html"
wait_for "${serve_url}index.html"
for url in "$preview_url" "$nginx_url" "$serve_url"; do
  [ "$(curl -fsS "${url}app.js" | wc -c)" -eq "$(wc -c <"$site/app.js")" ] || { echo "$url serves a wrong app.js" >&2; exit 1; }
done

# One measurement of the server process PID at URL: "requests/s p99_ms cpu_us_per_request".
# The machine may be shared: CPU time per request, taken from the server's own clock ticks, is
# the figure that other load on the machine disturbs least.
ticks_per_second="$(getconf CLK_TCK)"
cpu_ticks() {
  if [ ! -r "/proc/$1/stat" ]; then
    echo "server process $1 is gone; its output:" >&2
    tail -n 20 "$work"/*.err "$work"/*.out >&2 || true
    exit 1
  fi
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}
measure() {
  local pid="$1" url="$2" before after
  wrk -t2 -c32 -d2s "$url" >/dev/null  # warm-up
  before="$(cpu_ticks "$pid")"
  wrk -t2 -c32 -d"$duration" --latency "$url" >"$work/wrk.out"
  after="$(cpu_ticks "$pid")"
  awk -v ticks="$((after - before))" -v hz="$ticks_per_second" '
    /requests in/ { total = $1 }
    /Requests\/sec:/ { rps = $2 }
    /^ +99%/ { v = $2; ms = v + 0; if (v ~ /us$/) ms = ms / 1000; else if (v ~ /ms$/) ms = ms; else if (v ~ /s$/) ms = ms * 1000; p99 = ms }
    END { printf "%.0f %.2f %.1f\n", rps, p99, ticks * 1000000 / hz / total }' "$work/wrk.out"
}

nginx_worker="$(pgrep -P "$nginx_pid" | head -n1)"
echo "== preview server against nginx and serve ($(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg), wrk -t2 -c32 -d$duration, $(date -u +%Y-%m-%dT%H:%MZ))"
printf '%-12s %-10s %12s %10s %14s\n' file server "requests/s" "p99 ms" "CPU us/req"
for file in index.html app.js; do
  read -r p_rps p_p99 p_cpu < <(measure "$preview_pid" "${preview_url}$file")
  read -r n_rps n_p99 n_cpu < <(measure "$nginx_worker" "${nginx_url}$file")
  read -r s_rps s_p99 s_cpu < <(measure "$serve_pid" "${serve_url}$file")
  printf '%-12s %-10s %12s %10s %14s\n' "$file" preview "$p_rps" "$p_p99" "$p_cpu" "$file" nginx "$n_rps" "$n_p99" "$n_cpu" \
    "$file" serve "$s_rps" "$s_p99" "$s_cpu"
  awk -v f="$file" -v p="$p_rps" -v n="$n_rps" -v s="$s_rps" -v pp="$p_p99" -v np="$n_p99" -v sp="$s_p99" \
      -v pc="$p_cpu" -v nc="$n_cpu" -v sc="$s_cpu" 'BEGIN {
    printf "%-12s preview/nginx: %.2fx requests/s (target >= 0.6x), p99 %.2fx, CPU per request %.2fx\n", f, p / n, pp / np, pc / nc
    printf "%-12s preview/serve: %.2fx requests/s (target >= 4x), p99 %.2fx, CPU per request %.2fx\n", f, p / s, pp / sp, pc / sc }'
done
