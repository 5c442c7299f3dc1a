#!/usr/bin/env bash
# The built program ended by a signal with its question dialog open, the
# range corrupted on disk: SIGTERM (a plain kill, a logout), SIGHUP (a closed
# terminal) and SIGINT (Ctrl+C). Each time the program puts the original bytes
# back and forgets their record before it exits with status 0, so the file is
# whole and the next start has nothing to ask.
# Usage: signal_end.sh PROGRAM
set -u
export LC_ALL=C.UTF-8
program=$1

# wait_for, wait_for_window, window_with_caption, private_x_test, start_x, expect_exit
source "$(dirname "$0")/../support/x_windows.sh"
private_x_test signal
journal=${XDG_STATE_HOME:-$HOME/.local/state}/tarvis

question="Введите информацию о работе изменённого файла"

start_x 1280x1024 openbox

is_active() { [ "$(($(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | awk '{ print $NF }')))" -eq "$(($1))" ]; }
records() { find "$journal" -name '*.rec' 2>/dev/null | wc -l; }

study=$work/cart.nes
head -c 65536 /dev/zero | tr '\0' ' ' >"$study"
cp "$study" "$work/original"

for signal in TERM HUP INT; do
    "$program" "$study" >"$work/program.log" 2>&1 &
    app=$!
    pids+=("$app")
    if ! main=$(wait_for_window "Тарвис   -   [ . . \\ cart.nes ]" "$app"); then
        fail "SIG$signal: the file was not opened"
        cat "$work/program.log"
        continue
    fi
    wmctrl -ia "$main"
    wait_for is_active "$main" || fail "SIG$signal: the main window is not active"
    xdotool key Return  # Enter in the first index field runs the cycle
    if ! wait_for_window "$question" "$app" >/dev/null; then
        fail "SIG$signal: no question dialog"
        continue
    fi
    cmp -s "$study" "$work/original" && fail "SIG$signal: the range is not corrupted on disk"
    [ "$(records)" -eq 1 ] || fail "SIG$signal: $(records) records with the dialog open"
    kill -"$signal" "$app"
    expect_exit "$app" "SIG$signal" || continue
    cmp -s "$study" "$work/original" && pass "SIG$signal: the file is whole" || fail "SIG$signal: the file is left changed"
    [ "$(records)" -eq 0 ] && pass "SIG$signal: no record left" || fail "SIG$signal: $(records) records left"
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; cat "$work/program.log"; exit 1; }
