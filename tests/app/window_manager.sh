#!/usr/bin/env bash
# The built program on private X servers under a real window manager
# (Openbox) and without one, driven as a user would drive it:
#  - the main window stands at its design place; at scale factors of 1.5 and
#    1.25 it and the question dialog stand inside the screen with their frames,
#    at their design places where they fit and moved inside where they do not;
#  - the question dialog and a message box offer no minimise, and minimising
#    them anyway hides nothing; the question dialog offers no maximise or
#    resize either;
#  - after a cycle a typed index replaces the old one, with and without the
#    window manager (the first corrupted byte on disk shows which index the
#    cycle used);
#  - the main window minimised comes back whole, and closes with status 0.
# Every temporary file lives in one folder removed on every way out.
# Usage: window_manager.sh PROGRAM
set -u
# The X tools print window names in the locale's encoding: UTF-8, whatever the caller's.
export LC_ALL=C.UTF-8
program=$1

# wait_for, wait_for_window, window_with_caption, private_x_test, start_x, stop_x
source "$(dirname "$0")/../support/x_windows.sh"
private_x_test wm
# The captions of the two dialogs, in full.
question="Введите информацию о работе изменённого файла"
open_dialog="Выберите файл для исследования"

# Every start is the file's first run: no map kept from an earlier start is offered.
start_program() {
    rm -rf "${XDG_STATE_HOME:?}/tarvis/maps"
    "$program" >"$work/program.log" 2>&1 &
    app=$!
    pids+=("$app")
    main=$(wait_for_window "Тарвис" "$app") || { echo "no main window"; cat "$work/program.log"; exit 1; }
}

# Left, top, right and bottom of a window's frame on the screen.
frame_of() {
    local id=$1 x y w h l r t b
    read -r x y w h < <(xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')
    read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | awk -F' = ' '/=/ { gsub(",", "", $2); print $2 }')
    echo "$((x - ${l:-0})) $((y - ${t:-0})) $((x + w + ${r:-0})) $((y + h + ${b:-0}))"
}

frame_at() {
    local l t r b
    read -r l t r b < <(frame_of "$1")
    [ "$l $t" = "$2 $3" ]
}

# True when window $1 is the active one (the window manager's word), or
# without a window manager the one with the keyboard.
is_active() {
    local active
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
        active=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | awk '{ print $NF }')
    else
        active=$(xdotool getwindowfocus 2>/dev/null)
        # Focus following the pointer: the window under it has the keyboard.
        if [ -z "$active" ] || [ "$((active))" -le 1 ]; then
            active=$(xdotool getmouselocation --shell 2>/dev/null | awk -F= '/^WINDOW=/ { print $2 }')
        fi
    fi
    [ -n "$active" ] && [ "$((active))" -eq "$(($1))" ]
}

no_window() { ! window_with_caption "$1" >/dev/null; }

wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | awk '/window state:/ { print $3 }'; }
both_normal() { [ "$(wm_state "$1")" = Normal ] && [ "$(wm_state "$2")" = Normal ]; }

# Opens a file through the file dialog (Ctrl+O, its name, Enter).
open_file() {
    wait_for is_active "$main" || fail "the main window is not active"
    xdotool key --clearmodifiers ctrl+o
    wait_for_window "$open_dialog" >/dev/null || { fail "no file dialog"; return 1; }
    wait_for is_active "$(window_with_caption "$open_dialog")"
    xdotool type --delay 5 "$1"
    xdotool key Return
    wait_for sh -c "wmctrl -l 2>/dev/null | grep -q 'Тарвис   -   \[' || xwininfo -root -tree | grep -q 'Тарвис   -   \['"
}

# expect_placed WINDOW WHAT DESIGN-X DESIGN-Y SCALE: window WINDOW's frame,
# read once, lies inside the screen, and on each axis where the frame fits
# with its left or top edge at the design place (logical pixels times SCALE)
# it stands there, where it does not it touches the far edge; one pixel of
# rounding either way. Prints the frame as "left top right bottom".
expect_placed() {
    local id=$1 what=$2 sw sh l t r b verdict
    read -r sw sh < <(screen_size)
    read -r l t r b < <(frame_of "$id")
    verdict=$(awk -v l="$l" -v t="$t" -v r="$r" -v b="$b" -v sw="$sw" -v sh="$sh" -v dx="$3" -v dy="$4" -v s="$5" '
        function axis(start, end, size, design,   want) {
            want = design * s
            if (want + (end - start) <= size + 1) return (start - want <= 1 && want - start <= 1) ? "" : "not at its design place"
            return (size - end <= s + 1) ? "" : "not against the far edge"
        }
        BEGIN {
            if (l < 0 || t < 0 || r > sw || b > sh) { print "off the screen"; exit }
            v = axis(l, r, sw, dx); if (v == "") v = axis(t, b, sh, dy); print v
        }')
    if [ -z "$verdict" ]; then
        pass "$what inside the screen at its place: $l, $t .. $r, $b"
    else
        fail "$what $verdict: $l, $t .. $r, $b (screen $sw x $sh, design $3, $4 at $5)"
    fi
    placed="$l $t $r $b"
}

byte_at() { od -A n -t x1 -j "$2" -N 1 "$1" | tr -d ' '; }

screen_size() { xwininfo -root | awk '/Width:/ { w = $NF } /Height:/ { h = $NF } END { print w, h }'; }

# After a cycle the range is restored and the first index has the focus with
# its text selected: 7 typed replaces it, so the next cycle starts at byte 7.
second_cycle_at_7() {
    wait_for is_active "$main" || fail "the main window is not active after the cycle ($1)"
    xdotool type --delay 20 7
    xdotool key Return
    if wait_for_window "$question" >/dev/null; then
        if [ "$(byte_at "$study" 7)" = 21 ] && [ "$(byte_at "$study" 0)" = 20 ]; then
            pass "after a cycle the typed 7 replaced the first index ($1)"
        else
            fail "the next cycle did not start at 7 ($1; byte 0: $(byte_at "$study" 0), byte 7: $(byte_at "$study" 7))"
        fi
        wait_for is_active "$(window_with_caption "$question")"
        # The dialog is shown again for every cycle: it must not gain minimise later.
        if xprop -id "$(window_with_caption "$question")" _NET_WM_ALLOWED_ACTIONS | grep -q MINIMIZE; then
            fail "the question dialog can be minimised at its second showing ($1)"
        else
            pass "the question dialog offers no minimise at its second showing ($1)"
        fi
        xdotool key Return
        wait_for no_window "$question"
    else
        fail "no question dialog for the next cycle ($1)"
    fi
}

# --- Under the window manager, on a screen that holds the windows
start_x 1280x1024 openbox
study=$work/cart.nes
head -c 65536 /dev/zero | tr '\0' ' ' >"$study"   # every byte 20, inside the value filter
start_program

read -r l t r b < <(frame_of "$main")
[ "$l $t" = "304 23" ] && pass "main window frame at its design place 304, 23" ||
    fail "main window frame at $l, $t instead of 304, 23"

open_file "$study" || exit 1
wait_for is_active "$main"
xdotool key Return  # Enter in the first index field runs the cycle
if wait_for_window "$question" >/dev/null; then
    dialog=$(window_with_caption "$question")
    wait_for is_active "$dialog" || fail "the question dialog is not active"
    actions=$(xprop -id "$dialog" _NET_WM_ALLOWED_ACTIONS)
    echo "question dialog: $actions"
    if echo "$actions" | grep -q -e MINIMIZE -e MAXIMIZE -e _NET_WM_ACTION_RESIZE; then
        fail "the question dialog can be minimised, maximised or resized"
    else
        pass "the question dialog offers no minimise, maximise or resize"
    fi
    read -r l t r b < <(frame_of "$dialog")
    [ "$l $t" = "310 100" ] && pass "question dialog frame at 310, 100" || fail "question dialog frame at $l, $t"

    xdotool windowminimize "$dialog"
    sleep 1  # a while in which the window manager would minimise them; nothing to wait for
    if wait_for both_normal "$dialog" "$main"; then
        pass "minimising the question dialog leaves both windows on the screen"
    else
        fail "after minimising the dialog: dialog $(wm_state "$dialog"), main window $(wm_state "$main")"
    fi
    [ "$(byte_at "$study" 0)" = 21 ] && pass "first range corrupted on disk" || fail "byte 0 is $(byte_at "$study" 0)"
    wait_for is_active "$dialog"
    xdotool key Return  # the focused verdict button
    wait_for no_window "$question" || fail "the verdict did not close the dialog"
else
    fail "no question dialog after Enter"
fi

second_cycle_at_7 "under the window manager"

# The hunt dialog is taller than the main window: centred over it, it still
# stands inside the screen with its frame.
wait_for is_active "$main"
xdotool key --clearmodifiers ctrl+h
if wait_for_window "Автоматический поиск" >/dev/null; then
    hunt=$(window_with_caption "Автоматический поиск")
    wait_for is_active "$hunt"
    read -r sw sh < <(screen_size)
    read -r l t r b < <(frame_of "$hunt")
    if [ "$l" -ge 0 ] && [ "$t" -ge 0 ] && [ "$r" -le "$sw" ] && [ "$b" -le "$sh" ]; then
        pass "hunt dialog inside the screen: $l, $t .. $r, $b"
    else
        fail "hunt dialog off the screen: $l, $t .. $r, $b (screen $sw x $sh)"
    fi
    xdotool key Escape
    wait_for no_window "Автоматический поиск" || fail "Esc did not close the hunt dialog"
else
    fail "no hunt dialog after Ctrl+H"
fi

# A message box of the program: "Восстановить файл" on the unchanged file,
# the fourth item of the first menu, chosen from the keyboard.
read -r cx cy < <(xwininfo -id "$main" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    END { print x, y }')
open_menu_at $((cx + 14)) $((cy + 9)) "$app" || fail "no menu after a click on its title"
xdotool key Down Down Down Down Return
if wait_for_window "Информация" >/dev/null; then
    box=$(window_with_caption "Информация")
    echo "message box: $(xprop -id "$box" _NET_WM_ALLOWED_ACTIONS)"
    xprop -id "$box" _NET_WM_ALLOWED_ACTIONS | grep -q MINIMIZE && fail "the message box can be minimised" ||
        pass "the message box offers no minimise"
    xdotool windowminimize "$box"
    sleep 1  # as for the dialog
    if wait_for both_normal "$box" "$main"; then
        pass "minimising the message box leaves both windows on the screen"
    else
        fail "after minimising the message box: box $(wm_state "$box"), main window $(wm_state "$main")"
    fi
    wait_for is_active "$box"
    xdotool key Return
    wait_for no_window "Информация" || fail "OK did not close the message box"
    wait_for is_active "$main" && pass "the main window has the keyboard back after the box" ||
        fail "the main window is not active after the box"
else
    fail "no message box from the restore command"
fi

xdotool windowminimize "$main"
wait_for sh -c "xprop -id $main WM_STATE | grep -q Iconic" && pass "main window minimised" || fail "main window not minimised"
wmctrl -ia "$main"
if wait_for sh -c "xprop -id $main WM_STATE | grep -q Normal"; then
    # The window manager animates the frame on its way back for a moment
    # after the state changes, a read in between sees it elsewhere: it must
    # come to stand where it was.
    wait_for frame_at "$main" 304 23
    status=$?
    read -r l t r b < <(frame_of "$main")
    [ "$status" -eq 0 ] && pass "main window restored in its place" || fail "main window restored at $l, $t"
else
    fail "main window did not come back"
fi

close_main_window "$main" "$app"
cmp -s "$study" <(head -c 65536 /dev/zero | tr '\0' ' ') && pass "study file as opened" || fail "study file left changed"
stop_x

# --- Without a window manager: the keyboard comes back to the main window
start_x 1280x1024 none
head -c 65536 /dev/zero | tr '\0' ' ' >"$study"
start_program
xdotool mousemove 600 300 click 1  # nothing gives a new window the keyboard here
if open_file "$study"; then
    wait_for is_active "$main"
    xdotool key Return
    if wait_for_window "$question" >/dev/null; then
        [ "$(byte_at "$study" 0)" = 21 ] && pass "first range corrupted on disk (no window manager)" ||
            fail "byte 0 is $(byte_at "$study" 0) (no window manager)"
        wait_for is_active "$(window_with_caption "$question")"
        xdotool key Return
        wait_for no_window "$question"
        second_cycle_at_7 "no window manager"
    else
        fail "no question dialog after Enter (no window manager)"
    fi
fi
stop_x

# --- Scaled screens, with the window manager and without one: 1280 x 1024 at
# a scale factor of 1.5 (853 x 682 logical pixels) is too small for the
# design places, both windows are moved inside; at 1.25 (1024 x 819) they fit
# at their design places, which fall between two pixels. The window manager
# shows a window and makes it the active one as soon as it has framed it: the
# place is read then, once, and must not change afterwards.
for scale in 1.5 1.25; do
    for wm in openbox none; do
        start_x 1280x1024 "$wm"
        QT_SCALE_FACTOR=$scale start_program
        if [ "$wm" = openbox ]; then
            wait_for is_active "$main" || fail "the scaled main window is not active ($scale)"
        fi
        expect_placed "$main" "main window at $scale ($wm)" 304 23 "$scale"
        main_placed=$placed
        if [ "$wm" = openbox ] && open_file "$study"; then
            wait_for is_active "$main"
            xdotool key Return
            if wait_for_window "$question" >/dev/null; then
                dialog=$(window_with_caption "$question")
                wait_for is_active "$dialog" || fail "the scaled question dialog is not active ($scale)"
                expect_placed "$dialog" "question dialog at $scale" 310 100 "$scale"
                xdotool key Return
                wait_for no_window "$question" || fail "the verdict did not close the scaled question dialog"
            else
                fail "no question dialog on the screen at $scale"
            fi
            read -r l t r b < <(frame_of "$main")
            [ "$l $t $r $b" = "$main_placed" ] && pass "main window at $scale still in its place after a cycle" ||
                fail "main window at $scale moved from $main_placed to $l $t $r $b"
        fi
        stop_x
    done
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; cat "$work/program.log"; exit 1; }
echo "all window manager checks passed"
