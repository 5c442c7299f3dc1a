# Waiting for the program's windows on an X server, for the scripts that drive
# it: source this file. Callers run with LC_ALL=C.UTF-8, since the X tools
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

# The captions of the windows there are, for a failure message.
list_windows() {
    if wmctrl -m >/dev/null 2>&1; then wmctrl -l; else xwininfo -root -children | grep '"'; fi
}
