#!/usr/bin/env bash
# The built program's command line: --help and --version without a display,
# wrong arguments, and a start with a file under a real window manager that
# opens the file, shows a refusal box for a missing one and ends with status 0
# when its window is closed.
set -u
# The X tools print window names in the locale's encoding: UTF-8, whatever the caller's.
export LC_ALL=C.UTF-8
program=$1
version=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# No display at all: these must not need one.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version 2>"$work/err"); rc=$?
[ "$rc" -eq 0 ] && [ "$out" = "tarvis $version" ] || fail "--version gave status $rc, '$out' $(cat "$work/err")"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help 2>"$work/err"); rc=$?
[ "$rc" -eq 0 ] && [[ "$out" == "Использование: tarvis [параметры] [файл]"* ]] ||
  fail "--help gave status $rc, '$out' $(cat "$work/err")"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" a.bin b.bin 2>"$work/err"; rc=$?
[ "$rc" -eq 2 ] && grep -q "^tarvis: " "$work/err" || fail "two files without a display gave status $rc, $(cat "$work/err")"

# Wrong arguments: status 2, a message on stderr, nothing on stdout.
for args in "--no-such-option" "-x a.bin" "a.bin b.bin"; do
  # shellcheck disable=SC2086
  out=$(QT_QPA_PLATFORM=offscreen "$program" $args 2>"$work/err"); rc=$?
  [ "$rc" -eq 2 ] && [ -z "$out" ] && grep -q "^tarvis: " "$work/err" ||
    fail "'$args' gave status $rc, stdout '$out', stderr '$(cat "$work/err")'"
done

# Under Xvfb with openbox: the caption names the file given by a relative path,
# and the close through the window manager ends the program with status 0.
mkdir "$work/images"
printf 'NES\032 a small test image' >"$work/images/test image.nes"
export program work
export x_windows=$(cd "$(dirname "$0")/../support" && pwd)/x_windows.sh
# -noreset: a server whose last client leaves resets and drops a client
# still connecting, such as the window manager starting beside a probe.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
  set -u
  source "$x_windows"
  unset QT_QPA_PLATFORM
  openbox >/dev/null 2>&1 &
  wm=$!
  trap "kill $wm 2>/dev/null" EXIT
  wait_for wmctrl -m
  status=0
  cd "$work/images"
  "$program" "test image.nes" 2>"$work/run1.err" &
  pid=$!
  if id=$(wait_for_window "Тарвис   -   [ . . \\ test image.nes ]" $pid); then
    # Closed once the window manager has framed it, as a user sees it.
    wait_for sh -c "xprop -id $id _NET_FRAME_EXTENTS | grep -q ="
    wmctrl -i -c "$id"
    for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
    if kill -0 $pid 2>/dev/null; then
      echo "FAIL: the program did not end when its window was closed"; kill $pid; status=1
    else
      wait $pid; rc=$?
      [ $rc -eq 0 ] || { echo "FAIL: exit status $rc after a normal end"; cat "$work/run1.err"; status=1; }
    fi
  else
    echo "FAIL: no window captioned with the file name"; list_windows
    cat "$work/run1.err"; kill $pid; status=1
  fi

  # A missing file: the main window opens with its start caption and the error box over it.
  "$program" missing.nes 2>"$work/run2.err" &
  pid=$!
  wait_for_window "Ошибка" $pid >/dev/null || { echo "FAIL: no error box for a missing file"; cat "$work/run2.err"; status=1; }
  wait_for_window "Тарвис" $pid >/dev/null || { echo "FAIL: no main window behind the error box"; status=1; }
  kill $pid 2>/dev/null; wait $pid 2>/dev/null
  exit $status
' || failures=$((failures + 1))

[ "$failures" -eq 0 ] && echo "command line behaves" && exit 0
exit 1
