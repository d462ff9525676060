#!/usr/bin/env bash
# `check` and `pack` on a project whose build output holds a 10 GiB sparse file: both refuse it
# in Korean, naming the file and the 50MB limit, instead of reading it (or dying trying).
# The memory this costs is measured by bench/big_file/peak_memory.sh, not here.
set -uo pipefail
editor="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export LOCALAPPDATA="$home" USERPROFILE="$home" HOME="$home"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }

project="$home/영상 퀴즈"
mkdir -p "$project/dist/media"
printf '<h1>영상 퀴즈</h1>\n' >"$project/dist/index.html"
truncate -s 10G "$project/dist/media/lesson.mp4"
want='파일 하나가 50MB를 넘으면 배포하거나 출품할 수 없습니다: 파일 media/lesson.mp4 의 크기 10240MB'

out="$("$editor" check "$project" 2>"$home/err")"; status=$?
if [ "$status" -eq 1 ] && [ "$(cat "$home/err")" = "$want" ] &&
   [[ "$out" == '{"copyright":null,"verdict":{"ok":false,"reason":"too_large",'* ]]; then
  ok "check refuses the big file in Korean"
else
  fail "check: status $status, stdout [$out], stderr [$(cat "$home/err")]"
fi

"$editor" pack "$project" "$home/out.zip" 2>"$home/err"; status=$?
if [ "$status" -eq 1 ] && [ "$(cat "$home/err")" = "$want" ] && [ ! -e "$home/out.zip" ]; then
  ok "pack refuses the big file in Korean and writes nothing"
else
  fail "pack: status $status, stderr [$(cat "$home/err")]"
fi

# Just under the limit is packed like any file.
rm "$project/dist/media/lesson.mp4"
truncate -s $((50 * 1024 * 1024)) "$project/dist/media/lesson.mp4"
if "$editor" pack "$project" "$home/out.zip" 2>"$home/err"; then
  fail "a 50MB unregistered video is still unverified, yet pack succeeded"
elif grep -q '미확인 1' "$home/err"; then
  ok "a file of exactly 50MB is inspected as usual"
else
  fail "50MB: stderr [$(cat "$home/err")]"
fi

[ "$failures" -eq 0 ] || exit 1
