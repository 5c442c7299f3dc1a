#!/usr/bin/env bash
# Starts the program on a private X server and waits for its main window.
set -u
# The X tools print window names in the locale's encoding: UTF-8, whatever the caller's.
export LC_ALL=C.UTF-8
program=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvis-smoke.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  unset QT_QPA_PLATFORM
  log=$1
  "$0" 2>"$log" &
  pid=$!
  for _ in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q "\"Тарвис\""; then
      kill "$pid"; wait "$pid" 2>/dev/null
      echo "main window appeared"; exit 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "program exited before its window appeared:"; cat "$log"; exit 1
    fi
    sleep 0.2
  done
  kill "$pid"; echo "no window titled Тарвис within 20 s"; cat "$log"; exit 1
' "$program" "$work/stderr"
