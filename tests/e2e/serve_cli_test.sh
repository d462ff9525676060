#!/usr/bin/env bash
# Serve mode's command line as a user runs it: bad arguments, a taken port, --open (through a
# stand-in xdg-open that records its arguments) and a clean end on SIGTERM.
#   tests/e2e/serve_cli_test.sh path/to/tavelund-editor
set -uo pipefail
editor="$1"
home="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$home"
}
trap cleanup EXIT
export LOCALAPPDATA="$home" USERPROFILE="$home" HOME="$home"
failures=0
check() {  # check NAME CONDITION-STATUS DETAIL
  if [ "$2" -eq 0 ]; then echo "ok   $1"; else echo "FAIL $1: $3"; failures=$((failures + 1)); fi
}

# Starts the editor in serve mode with the given arguments; sets `url` and `pid`.
start() {
  local out="$home/out.$#.$RANDOM"
  "$editor" --serve "$@" >"$out" 2>>"$home/stderr" &
  pid=$!
  pids+=("$pid")
  url=""
  for _ in $(seq 200); do
    url="$(grep -o 'http://127\.0\.0\.1:[0-9]*/#token=[0-9a-f]\{64\}' "$out" || true)"
    [ -n "$url" ] && return 0
    sleep 0.05
  done
  return 1
}

timeout 10 "$editor" --serve --port 70000 >/dev/null 2>"$home/err"; status=$?
[ "$status" -eq 2 ] && grep -q '사용법: tavelund-editor --serve' "$home/err"
check bad-port $? "status $status, stderr $(cat "$home/err")"

timeout 10 "$editor" --serve --bind 0.0.0.0 >/dev/null 2>"$home/err"; status=$?
[ "$status" -eq 2 ] && grep -q '알 수 없는 인자입니다: --bind' "$home/err"
check unknown-argument $? "status $status, stderr $(cat "$home/err")"

# --open hands xdg-open (one argument, no shell) a private page that forwards to the URL, so
# the token never appears on a command line.
mkdir -p "$home/bin" "$home/run"
chmod 700 "$home/run"
cat >"$home/bin/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$#" "\$1" > "$home/opened"
SH
chmod +x "$home/bin/xdg-open"
XDG_RUNTIME_DIR="$home/run" PATH="$home/bin:$PATH" start --open
check open-prints-url $? "no URL printed"
first_url="$url"
first_pid="$pid"
for _ in $(seq 100); do [ -s "$home/opened" ] && break; sleep 0.05; done
opened="$(sed -n 2p "$home/opened" 2>/dev/null)"
[ "$(sed -n 1p "$home/opened" 2>/dev/null)" = 1 ] && [[ "$opened" == "$home/run/"* ]] &&
  [[ "$opened" != *"${url#*token=}"* ]] && grep -qF "url=$url\"" "$opened" &&
  [ "$(stat -c %a "$opened")" = 600 ] && [ "$(stat -c %a "$(dirname "$opened")")" = 700 ]
check open-calls-xdg-open-with-private-page $? "recorded: $(cat "$home/opened" 2>/dev/null)"

# A port that is taken: exit 1 with a Korean message.
port="${first_url#http://127.0.0.1:}"
port="${port%%/*}"
timeout 10 "$editor" --serve --port "$port" >/dev/null 2>"$home/err"; status=$?
[ "$status" -eq 1 ] && grep -q "127.0.0.1:$port 포트를 열 수 없습니다" "$home/err"
check port-taken $? "status $status, stderr $(cat "$home/err")"

# A fixed port is used as given; every launch has its own token.
start --port 0
second_url="$url"
[ -n "$second_url" ] && [ "${second_url#*token=}" != "${first_url#*token=}" ]
check token-per-launch $? "$first_url / $second_url"

# SIGTERM ends the server cleanly and removes the redirect page.
kill -TERM "$first_pid"; wait "$first_pid"; status=$?
check sigterm-exit-0 "$status" "status $status"
[ -n "$opened" ] && [ ! -e "$(dirname "$opened")" ]
check redirect-page-removed $? "$opened still there"

exit "$failures"
