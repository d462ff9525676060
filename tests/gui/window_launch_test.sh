#!/usr/bin/env bash
# How `tavelund-editor` without arguments starts window mode: it replaces itself with the
# tavelund-editor-window beside its own file (never one found on PATH, never one beside a link to
# it), passing no arguments; when that program is missing it says so. No display is needed: a
# stand-in window program reports how it was started.
# Also checks that only the window program links the desktop libraries, and that the editor
# does not link libcurl either (the HTTP client opens it at its first request).
#   tests/gui/window_launch_test.sh EDITOR WINDOW_PROGRAM
set -uo pipefail
editor="$1"
window_program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work" LOCALAPPDATA="$work" USERPROFILE="$work"
mkdir -p "$work/bin" "$work/on-path"
cp "$editor" "$work/bin/tavelund-editor"
ln -s "$work/bin/tavelund-editor" "$work/on-path/tavelund-editor"
printf '#!/bin/sh\necho decoy from PATH\n' >"$work/on-path/tavelund-editor-window"
chmod +x "$work/on-path/tavelund-editor-window"
export PATH="$work/on-path:$PATH"
failures=0

check() {  # check NAME CONDITION_STATUS DETAIL
  if [ "$2" -eq 0 ]; then echo "ok   $1"; else echo "FAIL $1: $3"; failures=$((failures + 1)); fi
}

out="$(cd / && "$work/bin/tavelund-editor" 2>&1)"
status=$?
[ "$status" -eq 1 ] && [[ "$out" == *"에디터 창 프로그램을 시작할 수 없습니다"* ]] &&
  [[ "$out" == *"$work/bin/tavelund-editor-window"* ]] && [[ "$out" != *decoy* ]]
check missing-window-program $? "status $status, output [$out]"

# The stand-in writes its arguments, its own path and its process id.
cat >"$work/bin/tavelund-editor-window" <<'STANDIN'
#!/bin/sh
echo "args=$# program=$0 pid=$$"
STANDIN
chmod +x "$work/bin/tavelund-editor-window"

(cd / && exec "$work/bin/tavelund-editor") >"$work/out" 2>&1 &
pid=$!
wait "$pid"
status=$?
out="$(cat "$work/out")"
[ "$status" -eq 0 ] && [ "$out" = "args=0 program=$work/bin/tavelund-editor-window pid=$pid" ]
check execs-the-program-beside-itself $? "status $status, output [$out], editor pid $pid"

out="$(cd / && tavelund-editor 2>&1)"
[[ "$out" == "args=0 program=$work/bin/tavelund-editor-window pid="* ]]
check found-beside-the-real-file-not-the-link $? "output [$out]"

out="$("$work/bin/tavelund-editor" --version 2>&1)"
[ "$out" = "0.1.96" ]
check other-modes-stay $? "output [$out]"

desktop='libgtk-3|libwebkit2gtk|libjavascriptcoregtk|libayatana|libsecret|libgst|libicu|libcurl'
editor_libraries="$(ldd "$editor")"
window_libraries="$(ldd "$window_program")"
! grep -qE "$desktop" <<<"$editor_libraries"
check editor-links-the-core-alone $? "$(grep -E "$desktop" <<<"$editor_libraries" | tr '\n' ' ')"
grep -q libwebkit2gtk <<<"$window_libraries"
check window-program-links-the-desktop $? "$(wc -l <<<"$window_libraries") libraries"

exit "$failures"
