#!/usr/bin/env bash
# The hunt by picture through the windows, on a private X server under
# Openbox, with the picture engine as the external program: it finds the tile
# region down to the smallest piece and leaves the file as made; killed in the
# middle of a cycle (SIGKILL), the next start puts the bytes back, takes the
# kept map up and goes on where the hunt stopped, every verdict given before
# the kill kept and none asked again.
# Usage: picture_hunt.sh HUNT_CHILD PICTURE_ENGINE
set -u
export LC_ALL=C.UTF-8
child=$1
engine=$2
source "$(dirname "$0")/../support/x_windows.sh"
private_x_test picture-hunt
export XDG_STATE_HOME=$work/state
export TARVIS_X_WAIT=${TARVIS_X_WAIT:-120}
start_x 1280x1024 openbox

file=$work/study.bin
fresh=$work/fresh.bin
"$engine" --make "$fresh" && cp "$fresh" "$file" || { echo "the engine made no file"; exit 1; }

# The tile region 4000h..47FFh in pieces of 100h; the header's piece and the
# checked region's paralyse the file, the rest shows nothing.
expected_found=$(for a in 40 41 42 43 44 45 46 47; do echo "found ${a}00 ${a}FF"; done)
expected_map="map 0:3 1000:2 4000:1 4800:2 8000:3 9000:2 10000:77"
# 16 pieces of 1000h, then the 16 of the one distorted.
total=32

# The engines with a window on this server.
engines() {
    local pid
    for pid in $(wmctrl -lp 2>/dev/null | awk '{ print $3 }' | sort -u); do
        [ "$(readlink -f "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$engine")" ] && echo "$pid"
    done
}
# Those a killed run left.
end_orphans() {
    local pid
    for pid in $(engines); do kill -KILL "$pid"; done
}

# The first run, killed after its sixth cycle once the seventh's engine has
# its window: the seventh piece is corrupted on disk then.
seventh_running() { grep -qx "cycle 6" "$work/first.out" && [ -n "$(engines)" ]; }
"$child" "$file" "$engine" >"$work/first.out" 2>"$work/first.err" &
first=$!
pids+=("$first")
if wait_for seventh_running; then
    kill -KILL "$first"
    wait "$first" 2>/dev/null
    pass "first run killed after 6 cycles"
else
    fail "the first run did not reach its sixth cycle"
    cat "$work/first.out" "$work/first.err"
fi
end_orphans
cmp -s "$file" "$fresh" && fail "the kill left no corrupted piece"

"$child" "$file" "$engine" >"$work/second.out" 2>"$work/second.err" &
second=$!
pids+=("$second")
deadline=$((SECONDS + 600))
while kill -0 "$second" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
if kill -0 "$second" 2>/dev/null; then
    fail "the second run did not end"
else
    wait "$second"
    status=$?
    [ "$status" -eq 0 ] && pass "second run ended with status 0" || fail "second run: exit status $status"
fi
cat "$work/second.err"
[ -z "$(engines)" ] && pass "no engine left running" || fail "an engine was left running"

cmp -s "$file" "$fresh" && pass "the file is as made" || fail "the file differs from the one made"
grep -qx "recovered" "$work/first.out" && fail "the first run found something to put back"
grep -qx "recovered" "$work/second.out" && pass "the bytes the kill left corrupted were put back" ||
    fail "the bytes the kill left corrupted were not offered back"
grep -qx "kept map" "$work/second.out" && pass "the kept map was offered and taken up" || fail "no kept map offered"
[ "$(grep '^found' "$work/second.out")" = "$expected_found" ] && pass "found the tile region in pieces of 100h" ||
    { fail "found other pieces:"; grep '^found' "$work/second.out"; }
[ "$(grep '^map' "$work/second.out")" = "$expected_map" ] && pass "every verdict on the map" ||
    { fail "another map:"; grep '^map' "$work/second.out"; }
again=$(sed -n 's/^cycles //p' "$work/second.out")
# The six verdicts are kept; the killed seventh cycle runs again.
[ "$again" = $((total - 6)) ] && pass "the second run went on where the first stopped: $again cycles" ||
    fail "the second run ran ${again:-no} cycles, not $((total - 6))"
echo "$failures failed"
[ "$failures" -eq 0 ]
