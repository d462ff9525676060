#!/usr/bin/env bash
# The command-line front ends as a user runs them: exit status, standard output and error.
set -uo pipefail
editor="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export LOCALAPPDATA="$home" USERPROFILE="$home" HOME="$home"
failures=0

expect() {  # expect NAME WANT_STATUS WANT_STDOUT_REGEX WANT_STDERR_REGEX -- ARGS...
  local name="$1" want_status="$2" want_out="$3" want_err="$4"
  shift 5
  local out err status
  out="$("$editor" "$@" 2>"$home/stderr")"
  status=$?
  err="$(cat "$home/stderr")"
  if [ "$status" -ne "$want_status" ] || ! [[ "$out" =~ $want_out ]] || ! [[ "$err" =~ $want_err ]]; then
    echo "FAIL $name: status $status, stdout [$out], stderr [$err]"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

expect version 0 '^0\.1\.96$' '^$' -- --version
expect unknown-module 1 '^$' '미등록 모듈입니다' -- invoke nosuchmodule listProjects
expect forbidden-operation 1 '^$' '허용되지 않은 위험 동작입니다' -- invoke auth RunShell '{}'
expect missing-operation 2 '^$' '사용법' -- invoke auth
expect hwpform-draft 0 '^\{"templateId":"","subject":"국어",.*"createdAt":"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}"\}$' '^$' -- invoke hwpform generateDraft '{}'

# With no display and no browser command nothing can show a sign-in page: the answer comes at
# once, not after the three-minute wait for a callback.
DISPLAY= WAYLAND_DISPLAY= BROWSER= expect login-without-browser 1 '^$' '웹 브라우저를 열 수 없습니다' -- invoke auth loginGoogle '{}'
DISPLAY= WAYLAND_DISPLAY= BROWSER= expect link-without-browser 1 '^$' '브라우저를 열지 못했습니다' -- invoke workspace linkDevice '{}'

exit "$failures"
