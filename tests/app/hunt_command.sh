#!/usr/bin/env bash
# The hunt from the command line, with no display: a check script judges each
# cycle by the bytes of one region. It finds the region, leaves the file as it
# was, says what is wrong with bad input, and goes on where it stopped after a
# signal and after a kill.
set -u
program=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
state=${XDG_STATE_HOME:?private state folder expected}

# 64 KiB whose every byte the start rule may change; the data at 5000h..50FFh.
LC_ALL=C awk 'BEGIN { for (i = 0; i < 65536; i++) printf "%c", 32 + i % 128 }' >"$work/orig.bin"
cat >"$work/check.sh" <<'EOF'
#!/bin/sh
# Counts its calls; at call HANG_AT tells its pid and waits to be ended.
dir=$(dirname "$0")
n=$(($(cat "$dir/count" 2>/dev/null || echo 0) + 1))
echo "$n" >"$dir/count"
if [ "$n" = "${HANG_AT:-}" ]; then echo $$ >"$dir/hanging"; exec sleep 1000; fi
cmp -s -i 20480:20480 -n 256 "$1" "$dir/orig.bin" || exit 1
exit 0
EOF
chmod +x "$work/check.sh"

# hunt ARGS...: the program with no display on the study file, stdout to
# $work/out, stderr to $work/err, the status in rc.
hunt() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    "$program" --hunt "$work/game.bin" "$@" >"$work/out" 2>"$work/err"
  rc=$?
}
fresh() {
  cp "$work/orig.bin" "$work/game.bin"
  rm -rf "$state/tarvis" "$work/count" "$work/hanging" "$work/results.txt"
}
calls() { cat "$work/count" 2>/dev/null || echo 0; }
same() { cmp -s "$work/game.bin" "$work/orig.bin"; }
no_records() { ! ls "$state/tarvis/"*.rec >/dev/null 2>&1; }
# wait_for COMMAND...: until it succeeds, at most a minute.
wait_for() {
  local i
  for i in $(seq 1 600); do "$@" && return 0; sleep 0.1; done
  return 1
}
check=(--check "$work/check.sh %f" --pieces 4 --smallest 100)

# A whole hunt: 4 levels of 4 pieces down to 100h bytes.
fresh
hunt "${check[@]}" --results "$work/results.txt"
[ "$rc" -eq 0 ] && [ "$(cat "$work/out")" = "5000 50FF" ] ||
  fail "whole hunt: status $rc, stdout '$(cat "$work/out")', stderr $(cat "$work/err")"
full=$(calls)
[ "$full" -eq 16 ] || fail "whole hunt ran the check $full times, not 16"
same || fail "whole hunt left the file changed"
no_records || fail "whole hunt left journal records"
grep -q "^20480	1" "$work/results.txt" || fail "results file without the found piece: $(cat "$work/results.txt")"
grep -q "^tarvis: цикл 1, уровень 1" "$work/err" || fail "no progress on stderr: $(cat "$work/err")"

# Started again: nothing left to do, the same piece found.
hunt "${check[@]}"
[ "$rc" -eq 0 ] && [ "$(cat "$work/out")" = "5000 50FF" ] && [ "$(calls)" -eq "$full" ] ||
  fail "finished hunt started again: status $rc, $(calls) calls, stdout '$(cat "$work/out")'"

# Range and numbers as the range fields have them: 0x and h alike.
fresh
hunt "${check[@]}" --from 0x4000 --to 7FFFh
[ "$rc" -eq 0 ] && [ "$(cat "$work/out")" = "5000 50FF" ] && [ "$(calls)" -eq 12 ] ||
  fail "hunt over 4000h..7FFFh: status $rc, $(calls) calls, stdout '$(cat "$work/out")', $(cat "$work/err")"

# Nothing distorted: status 1, nothing on stdout.
fresh
hunt "${check[@]}" --from 0 --to 3FFF
[ "$rc" -eq 1 ] && [ ! -s "$work/out" ] || fail "hunt without a find: status $rc, stdout '$(cat "$work/out")'"

# A check command that says something else: status 2, the reason, the file as it was.
fresh
printf '#!/bin/sh\necho "emulator exploded" >&2\nexit 7\n' >"$work/bad.sh"
chmod +x "$work/bad.sh"
hunt --check "$work/bad.sh %f"
[ "$rc" -eq 2 ] && grep -q "кодом 7" "$work/err" && grep -q "emulator exploded" "$work/err" ||
  fail "failing check: status $rc, stderr $(cat "$work/err")"
same || fail "failing check left the file changed"

# Bad input: status 2, a reason, nothing on stdout, the file untouched.
fresh
bad() {
  hunt "$@"
  [ "$rc" -eq 2 ] && [ ! -s "$work/out" ] && grep -q "^tarvis: " "$work/err" ||
    fail "'$*' gave status $rc, stdout '$(cat "$work/out")', stderr '$(cat "$work/err")'"
  same || fail "'$*' changed the file"
}
bad --check
bad --pieces 16
bad "${check[@]}" --from 12G
bad "${check[@]}" --pieces 1
bad "${check[@]}" --pieces 0x10
bad "${check[@]}" --smallest 0
bad "${check[@]}" --to 10000
bad "${check[@]}" --from 200 --to 100
bad "${check[@]}" extra
bad "${check[@]}" --no-such-option
[ "$(calls)" -eq 0 ] || fail "bad input ran the check"
env -u DISPLAY "$program" --hunt "$work/missing.bin" "${check[@]}" >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" -eq 2 ] && grep -q "^tarvis: " "$work/err" || fail "missing file: status $rc, $(cat "$work/err")"

# SIGTERM while the sixth check runs: that cycle's bytes go back, the map is
# kept and saved, and the same command goes on with the sixth piece.
fresh
HANG_AT=6 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  "$program" --hunt "$work/game.bin" "${check[@]}" --results "$work/results.txt" >"$work/out" 2>"$work/err" &
pid=$!
wait_for test -s "$work/hanging" || fail "the sixth check never ran"
hanging=$(cat "$work/hanging")
kill -TERM "$pid"
wait "$pid"
rc=$?
[ "$rc" -eq 143 ] && [ ! -s "$work/out" ] || fail "SIGTERM: status $rc, stdout '$(cat "$work/out")', $(cat "$work/err")"
same || fail "SIGTERM left the file changed"
no_records || fail "SIGTERM left journal records"
wait_for sh -c "! kill -0 $hanging 2>/dev/null" || fail "the running check outlived the hunt"
grep -q "^20480	1" "$work/results.txt" || fail "no results saved on SIGTERM"
rm "$work/count"
hunt "${check[@]}"
[ "$rc" -eq 0 ] && [ "$(cat "$work/out")" = "5000 50FF" ] && [ "$(calls)" -eq $((full - 5)) ] ||
  fail "after SIGTERM: status $rc, $(calls) calls (not $((full - 5))), stdout '$(cat "$work/out")', $(cat "$work/err")"
same || fail "the hunt after SIGTERM left the file changed"

# SIGKILL while the fifth check runs, once the fourth verdict is kept: the
# fifth piece stays corrupted on disk. The next start puts its bytes back and
# goes on with it.
fresh
HANG_AT=5 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  "$program" --hunt "$work/game.bin" "${check[@]}" >"$work/out" 2>"$work/err" &
pid=$!
wait_for test -s "$work/hanging" || fail "the fifth check never ran"
hanging=$(cat "$work/hanging")
# The first level's four verdicts, 0..FFFFh not examined no more.
kept() { grep -qs "^32768	2" "$state"/tarvis/maps/* && ! grep -qs "^49152	0" "$state"/tarvis/maps/*; }
wait_for kept || fail "the fourth verdict was never kept"
kill -KILL "$pid"
wait "$pid" 2>/dev/null
kill -KILL "-$hanging" 2>/dev/null
same && fail "the killed hunt's piece was not on disk: the kill came too late to test anything"
rm "$work/count"
hunt "${check[@]}"
[ "$rc" -eq 0 ] && [ "$(cat "$work/out")" = "5000 50FF" ] && [ "$(calls)" -eq $((full - 4)) ] ||
  fail "after SIGKILL: status $rc, $(calls) calls (not $((full - 4))), stdout '$(cat "$work/out")', $(cat "$work/err")"
grep -q "восстановлены" "$work/err" || fail "no word of the bytes put back: $(cat "$work/err")"
same || fail "bytes lost after SIGKILL and a new start"
no_records || fail "journal records left after SIGKILL and a new start"

[ "$failures" -eq 0 ] && echo "hunt from the command line behaves" && exit 0
exit 1
