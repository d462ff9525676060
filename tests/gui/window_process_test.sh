#!/usr/bin/env bash
# The window as a teacher starts it, on the virtual display of tests/gui/run: `tavelund-editor`
# becomes the window program in the same process, which loads the desktop libraries and maps a
# window; a screenshot of the display is saved to $TAVELUND_GUI_OUTPUT/window-program.png.
#   tests/gui/run tests/gui/window_process_test.sh EDITOR
set -uo pipefail
editor="$1"
out_dir="${TAVELUND_GUI_OUTPUT:-.}"
mkdir -p "$out_dir"
"$editor" >"$HOME/editor.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT

# Polls until the window program's page has been painted (the display, a single colour before,
# shows the interface's many), for at most 60 seconds.
painted=1
for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || break
  if grep -q libwebkit2gtk "/proc/$pid/maps" 2>/dev/null &&
     import -window root "$out_dir/window-program.png" 2>/dev/null &&
     [ "$(convert "$out_dir/window-program.png" -format '%k' info:)" -gt 50 ]; then
    painted=0
    break
  fi
  sleep 0.2
done

failures=0
program="$(readlink "/proc/$pid/exe" 2>/dev/null)"
if [ "$(basename "$program")" = tavelund-editor-window ]; then echo "ok   same process became the window program"; else echo "FAIL process is [$program]"; failures=$((failures + 1)); fi
if [ "$painted" -eq 0 ]; then echo "ok   the window was painted"; else echo "FAIL nothing painted; log: $(cat "$HOME/editor.log")"; failures=$((failures + 1)); fi
exit "$failures"
