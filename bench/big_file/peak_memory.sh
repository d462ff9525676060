#!/usr/bin/env bash
# Peak memory of `check` and `pack` on a project whose build output holds a 10 GiB sparse file,
# and on one holding a legal 40 MiB file, as /usr/bin/time -v reports it (maximum resident set).
#   bench/big_file/peak_memory.sh build/src/app/tavelund-editor
set -euo pipefail
editor="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export LOCALAPPDATA="$home" USERPROFILE="$home" HOME="$home"

peak() {  # label, command...
  local label="$1"; shift
  local status=0
  /usr/bin/time -v "$@" >/dev/null 2>"$home/time" || status=$?
  printf '%-34s %6d KiB  exit %d %s\n' "$label" "$(awk -F': ' '/Maximum resident/ {print $2}' "$home/time")" \
    "$status" "$(grep -v -e '^\s' "$home/time" | head -1)"
}

project="$home/big"
mkdir -p "$project/dist"
printf '<h1>큰 파일</h1>\n' >"$project/dist/index.html"
truncate -s 10G "$project/dist/lesson.mp4"
peak "check, 10 GiB sparse file" "$editor" check "$project"
peak "pack, 10 GiB sparse file" "$editor" pack "$project" "$home/out.zip"

rm "$project/dist/lesson.mp4"
head -c $((40 << 20)) /dev/urandom >"$project/dist/data.bin"
mkdir -p "$project/.oskaro"
printf '[{"filePath":"dist/data.bin","source":"우리 반","author":"교사","license":"CC-BY 4.0","attribution":"교사","updatedAt":"2026-12-01T00:00:00Z"}]' \
  >"$project/.oskaro/provenance.json"
peak "check, 40 MiB random file" "$editor" check "$project"
peak "pack, 40 MiB random file" "$editor" pack "$project" "$home/out.zip"
