#!/usr/bin/env bash
# A long hunt survives a killed program. On a private X server under a real
# window manager (Openbox) the built program is given verdicts and killed
# (SIGKILL), once with no dialog open and once with the question dialog open
# and a range left corrupted:
#  - the next start offers the map kept for the file, and Yes gives back every
#    verdict given before the kill (read back through a saved results file);
#  - with bytes left corrupted, the journal's question comes first, and the
#    offer only at the open;
#  - a truncated kept map and a garbled settings file: the program starts and
#    opens the file normally, with no offer.
# Usage: kept_map.sh PROGRAM
set -u
export LC_ALL=C.UTF-8
program=$1

# wait_for, wait_for_window, window_with_caption, private_x_test, start_x
source "$(dirname "$0")/../support/x_windows.sh"
private_x_test kept
export XDG_STATE_HOME=$work/state

question="Введите информацию о работе изменённого файла"
confirm="Подтверждение"
info="Информация"

start_x 1280x1024 openbox

# The main window of the running program, whatever file its caption names.
main_window() {
    wmctrl -lp 2>/dev/null | awk -v pid="$app" '$3 == pid && index($0, " Тарвис") { print $1; exit }' | grep .
}

start_program() {
    "$program" "$@" >>"$work/program.log" 2>&1 &
    app=$!
    pids+=("$app")
    wait_for main_window || { echo "no main window"; cat "$work/program.log"; exit 1; }
    main=$(main_window)
}

kill_program() {
    kill -KILL "$app"
    wait "$app" 2>/dev/null
}

is_active() { [ "$(($(xprop -root _NET_ACTIVE_WINDOW | awk '{ print $NF }')))" -eq "$(($1))" ]; }

# Answers the window captioned $1 with the keys that follow, once it has the keyboard.
answer() {
    local caption=$1 id
    shift
    id=$(wait_for_window "$caption") || return 1
    wait_for is_active "$id"
    xdotool key "$@"
    wait_for sh -c "! wmctrl -l | grep -q ' $caption\$'"
}

# One cycle over $1..$2 (hexadecimal), answered with the keys that follow.
# The dialog keeps the focus on the button pressed last; a new run starts
# on the first one (code 1), and Tab walks them in the order 1, 2, 3, 0, 5, 6, 7, 4.
cycle() {
    local first=$1 last=$2
    shift 2
    wait_for is_active "$main" || fail "the main window is not active before the cycle $first..$last"
    xdotool key ctrl+a
    xdotool type --delay 10 "$first"
    xdotool key Tab
    xdotool type --delay 10 "$last"
    xdotool key Return
    answer "$question" "$@" || fail "no question dialog for $first..$last"
}

# The first menu's item $1 (counted from the top), chosen from the keyboard.
file_menu_item() {
    local cx cy keys=()
    read -r cx cy < <(xwininfo -id "$main" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        END { print x, y }')
    wait_for is_active "$main"
    open_menu_at $((cx + 14)) $((cy + 9)) "$app" || fail "no menu after a click on its title"
    for _ in $(seq 1 "$1"); do keys+=(Down); done
    xdotool key "${keys[@]}" Return
}

# The map as a saved results file gives it: "start:code" of every entry.
saved_map() {
    local saved=$work/saved-$1.txt caption
    rm -f "$saved"
    file_menu_item 2  # "Сохранить результаты работы"
    # The save dialog has the platform's own caption: the window that has the keyboard.
    wait_for sh -c "! xprop -root _NET_ACTIVE_WINDOW | grep -q $(printf '0x%x' "$main")"
    xdotool type --delay 5 "$saved"
    xdotool key Return
    answer "$info" Return || fail "no box after the save ($1)"
    tail -n +3 "$saved" | tr -d '\r' | awk '{ printf "%s%s:%s", (NR > 1 ? " " : ""), $1, $2 }'
}

byte_at() { od -A n -t x1 -j "$2" -N 1 "$1" | tr -d ' '; }
byte_is() { [ "$(byte_at "$1" "$2")" = "$3" ]; }

# The kept map of the one study file as "start:code ...": its entries follow
# five lines of its own and the two of a results file's head.
kept_map() {
    local file
    for file in "$XDG_STATE_HOME"/tarvis/maps/*.map; do
        [ -f "$file" ] && tail -n +8 "$file" | tr -d '\r' | awk '{ printf "%s%s:%s", (NR > 1 ? " " : ""), $1, $2 }'
    done
}
kept_map_is() { [ "$(kept_map)" = "$1" ]; }

study=$work/cart.nes
head -c 65536 /dev/zero | tr '\0' ' ' >"$study"   # every byte 20, inside the value filter

# --- Verdicts, then a kill with no dialog open
start_program "$study"
cycle 0 FFF Return              # code 1
cycle 3000 3FFF Tab Tab Return  # code 3
cycle 8000 80FF shift+Tab Return  # code 2
first="0:1 4096:0 12288:3 16384:0 32768:2 33024:0 65536:77"
# The map goes to the disk on a thread of its own, a moment after the verdict.
wait_for kept_map_is "$first" || fail "the kept map is '$(kept_map)', not '$first'"
kill_program

start_program "$study"
if answer "$confirm" Return; then
    got=$(saved_map first)
    [ "$got" = "$first" ] && pass "after a kill with no dialog open every verdict is back" ||
        fail "after a kill with no dialog open the map is '$got', not '$first'"
else
    fail "no offer of the kept map after a kill with no dialog open"
fi

# --- One more verdict, then a kill inside the next cycle's question
cycle A000 AFFF Tab Tab Tab Tab Return  # code 5, in a new run
second="0:1 4096:0 12288:3 16384:0 32768:2 33024:0 40960:5 45056:0 65536:77"
wait_for kept_map_is "$second" || fail "the kept map is '$(kept_map)', not '$second'"
wait_for is_active "$main"
xdotool key ctrl+a
xdotool type --delay 10 C000
xdotool key Tab
xdotool type --delay 10 CFFF
xdotool key Return
wait_for_window "$question" >/dev/null || fail "no question dialog for the cycle killed"
[ "$(byte_at "$study" $((0xC000)))" = 21 ] && pass "the range is corrupted on disk when killed" ||
    fail "byte C000 is $(byte_at "$study" $((0xC000))) when killed"
kill_program

# The journal asks at the start, before any file is open; the offer waits for the open.
start_program
if answer "$confirm" Return; then
    # The range is put back once the box has closed.
    wait_for byte_is "$study" $((0xC000)) 20 && pass "the journal's question came first and put the range back" ||
        fail "byte C000 is $(byte_at "$study" $((0xC000))) after the journal's question"
else
    fail "no journal question after a kill with the question dialog open"
fi
sleep 1
window_with_caption "$confirm" >/dev/null && fail "a second question before any open"
wait_for is_active "$main"
xdotool key ctrl+o
open_dialog=$(wait_for_window "Выберите файл для исследования") || fail "no file dialog"
wait_for is_active "$open_dialog" || fail "the file dialog does not have the keyboard"
xdotool type --delay 5 "$study"
xdotool key Return
if answer "$confirm" Return; then
    got=$(saved_map second)
    [ "$got" = "$second" ] && pass "after a kill with the dialog open every verdict given is back" ||
        fail "after a kill with the dialog open the map is '$got', not '$second'"
else
    fail "no offer of the kept map at the open after the journal's question"
fi
kill_program

# --- A truncated kept map and a garbled settings file
maps=("$XDG_STATE_HOME"/tarvis/maps/*.map)
[ "${#maps[@]}" -eq 1 ] && [ -f "${maps[0]}" ] || fail "not one kept map: ${maps[*]}"
truncate -s 60 "${maps[0]}"
mkdir -p "$XDG_CONFIG_HOME/tarvis"
printf '\377\376[ExternalProgram\nPath=@Variant(\\0\nAutoLaunch=[[\n[RecentFiles]\nFiles=@ByteArray(\n' \
    >"$XDG_CONFIG_HOME/tarvis/tarvis.conf"
start_program "$study"
wait_for sh -c "wmctrl -l | grep -q 'Тарвис   -   \[ . . \\\\ cart.nes \]'" && pass "the file opened with the garbled files" ||
    fail "the file did not open with the garbled files"
sleep 1
window_with_caption "$confirm" >/dev/null && fail "a truncated kept map was offered"
[ -e "${maps[0]}" ] && fail "the truncated kept map is still there" || pass "the truncated kept map is gone"
cycle 0 FF Tab Return  # code 2
got=$(saved_map garbled)
[ "$got" = "0:2 256:0 65536:77" ] && pass "the program works on with the garbled files" ||
    fail "after the garbled files the map is '$got'"
close_main_window "$main" "$app"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; cat "$work/program.log"; exit 1; }
echo "all kept map checks passed"
