#!/usr/bin/env bash
# Starts the program on a private X server and waits for its main window.
set -u
program=$1
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  unset QT_QPA_PLATFORM
  "$0" 2>"${TMPDIR:-/tmp}/tarvis_smoke.$$" &
  pid=$!
  for _ in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q "\"Тарвис\""; then
      kill "$pid"; wait "$pid" 2>/dev/null
      echo "main window appeared"; exit 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "program exited before its window appeared:"; cat "${TMPDIR:-/tmp}/tarvis_smoke.$$"; exit 1
    fi
    sleep 0.2
  done
  kill "$pid"; echo "no window titled Тарвис within 20 s"; cat "${TMPDIR:-/tmp}/tarvis_smoke.$$"; exit 1
' "$program"
