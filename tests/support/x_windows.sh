# The program's windows on a private X server, for the scripts that drive it:
# their common start, the X server and window manager, and the waits for
# windows. Source this file. Callers run with LC_ALL=C.UTF-8, since the X tools
# print window names in the locale's encoding. TARVIS_X_WAIT sets how many
# seconds a wait lasts (30 by default: a loaded machine, a sanitizer build).

# wait_for COMMAND...: runs the command every tenth of a second until it
# succeeds; fails when the time is up.
wait_for() {
    local deadline=$((SECONDS + ${TARVIS_X_WAIT:-30}))
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || { echo "TIMEOUT: $*" >&2; return 1; }
        sleep 0.1
    done
}

# window_with_caption CAPTION: prints the id of a window captioned exactly
# CAPTION that is on the screen or minimised: under a window manager one it
# manages, without one a mapped top-level window. A window the program has
# hidden to show again later does not count.
window_with_caption() {
    local id
    if wmctrl -m >/dev/null 2>&1; then
        # wmctrl -l: id, desktop, machine, then the caption as it is.
        id=$(wmctrl -l 2>/dev/null | caption=$1 awk '
            { t = $0; for (i = 0; i < 3; i++) sub(/^[^ ]+ +/, "", t) }
            t == ENVIRON["caption"] { print $1; exit }')
    else
        id=$(xwininfo -root -children 2>/dev/null | caption=$1 awk 'index($0, "\"" ENVIRON["caption"] "\": (") { print $1 }' |
            while read -r w; do xwininfo -id "$w" 2>/dev/null | grep -q IsViewable && { echo "$w"; break; }; done)
    fi
    [ -n "$id" ] && echo "$id"
}

# wait_for_window CAPTION [PID]: waits for such a window and prints its id;
# with PID, gives up as soon as that process has ended.
wait_for_window() {
    local caption=$1 pid=${2:-} deadline=$((SECONDS + ${TARVIS_X_WAIT:-30})) id
    until id=$(window_with_caption "$caption"); do
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
            echo "the program ended before a window \"$caption\" appeared" >&2
            return 1
        fi
        [ "$SECONDS" -lt "$deadline" ] || { echo "no window \"$caption\" within ${TARVIS_X_WAIT:-30} s" >&2; return 1; }
        sleep 0.1
    done
    echo "$id"
}

# open_menu_at X Y PID: clicks the menu bar at X, Y and waits until the menu
# is up: one window more of process PID on the screen.
open_menu_at() {
    local before
    before=$(xdotool search --onlyvisible --pid "$3" 2>/dev/null | wc -l)
    xdotool mousemove "$1" "$2" click 1
    wait_for sh -c "[ \$(xdotool search --onlyvisible --pid $3 2>/dev/null | wc -l) -gt $before ]"
}

# The captions of the windows there are, for a failure message.
list_windows() {
    if wmctrl -m >/dev/null 2>&1; then wmctrl -l; else xwininfo -root -children | grep '"'; fi
}

# private_x_test NAME: the scripts' common start. Makes $work, a folder
# removed on every way out together with every process whose pid is in
# $pids; points HOME and the XDG folders into it, so that nothing of the
# user's desktop is read or written; defines pass and fail, which counts in
# $failures.
private_x_test() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/tarvis-$1.XXXXXX") || exit 1
    pids=()
    trap 'stop_x; rm -rf "$work"' EXIT
    trap 'exit 1' INT TERM HUP
    export HOME=$work XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    unset QT_QPA_PLATFORM QT_SCALE_FACTOR WAYLAND_DISPLAY
    failures=0
}
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# start_x SIZE [openbox]: Xvfb on a free display with a screen of SIZE
# (1280x1024), DISPLAY set to it, and the window manager when asked.
start_x() {
    local size=$1 wm=${2:-none}
    rm -f "$work/display"
    # -noreset: a server whose last client leaves resets and drops a client
    # still connecting, such as the window manager starting beside a probe.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    wait_for test -s "$work/display" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    export DISPLAY=:$(head -n1 "$work/display")
    if [ "$wm" = openbox ]; then
        openbox --sm-disable >"$work/openbox.log" 2>&1 &
        pids+=($!)
        wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
            { echo "openbox did not start"; cat "$work/openbox.log"; exit 1; }
    fi
}

# stop_x: ends every process in $pids (the servers and the programs started).
stop_x() {
    local pid
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    pids=()
}

# expect_exit PID WHAT: passes when the program ends with status 0 within the
# wait, WHAT saying what ended it; fails (returning 1) when it does not.
expect_exit() {
    local status
    if ! wait_for sh -c "! kill -0 $1"; then
        fail "the program did not end: $2"
        return 1
    fi
    wait "$1"
    status=$?
    [ "$status" -eq 0 ] && pass "$2: ended with status 0" || fail "$2: exit status $status"
}

# close_main_window WINDOW PID: closes the window as its close box does and
# expects the program to end with status 0.
close_main_window() {
    wmctrl -ic "$1"
    expect_exit "$2" "main window closed"
}
