#!/usr/bin/env bash
# Starts the program on a private X server and waits for its main window.
set -u
# The X tools print window names in the locale's encoding: UTF-8, whatever the caller's.
export LC_ALL=C.UTF-8
program=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvis-smoke.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM
export x_windows=$(cd "$(dirname "$0")/../support" && pwd)/x_windows.sh
# -noreset: a server whose last client leaves resets and drops a client
# still connecting, such as the program starting beside a probe.
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash -c '
  source "$x_windows"
  unset QT_QPA_PLATFORM
  log=$1
  "$0" 2>"$log" &
  pid=$!
  if wait_for_window "Тарвис" "$pid" >/dev/null; then
    kill "$pid"; wait "$pid" 2>/dev/null
    echo "main window appeared"; exit 0
  fi
  kill "$pid" 2>/dev/null; cat "$log"; exit 1
' "$program" "$work/stderr"
