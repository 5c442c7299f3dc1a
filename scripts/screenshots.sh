#!/usr/bin/env bash
# Makes the README's screenshots anew: starts the program on a private X server
# under a window manager with a copy of the demo image, runs three cycles with
# three verdicts, opens each analyser from the menu, and writes one picture of
# each window, its frame included, to docs/screenshots/.
# Needs ImageMagick's import besides the build packages.
set -euo pipefail
# The X tools print window names in the locale's encoding: UTF-8, whatever the caller's.
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
scripts/deps.sh
command -v import >/dev/null || { echo "import missing: apt-get install -y imagemagick" >&2; exit 1; }
cmake -S . -B build/screenshots -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTARVIS_BUILD_TESTS=OFF -DTARVIS_BUILD_BENCH=OFF >/dev/null
cmake --build build/screenshots --target tarvis

# A fixed folder: the question dialog shows the full path of the image.
work=${TMPDIR:-/tmp}/tarvis-demo
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
scripts/make_demo_image.sh "$work/demo.nes" >/dev/null
mkdir -p docs/screenshots
# The journal of originals and the settings in the private folder too, so nothing is left behind.
export XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"
export work out="$PWD/docs/screenshots" program="$PWD/build/screenshots/app/tarvis" x_windows="$PWD/tests/support/x_windows.sh"

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -euo pipefail
source "$x_windows"
unset QT_QPA_PLATFORM
openbox >/dev/null 2>&1 &
wait_for wmctrl -m
# Waits for a visible window, not a menu or a hint, that is none of the ids
# given; prints its id.
new_window() {
    local id
    for _ in $(seq 1 100); do
        for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
            [[ " $* " == *" $id "* ]] && continue
            xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "MENU\|TOOLTIP" && continue
            echo "$id"; return 0
        done
        sleep 0.2
    done
    echo "no new window appeared" >&2; return 1
}
# Clicks at a point given relative to the window.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
# Writes the window with its frame to $out/$2.png.
shot() {
    local id=$1 x y w h l r t b
    sleep 0.7  # let it paint
    x=$(xwininfo -id "$id" | sed -n "s/.*Absolute upper-left X: *//p")
    y=$(xwininfo -id "$id" | sed -n "s/.*Absolute upper-left Y: *//p")
    w=$(xwininfo -id "$id" | sed -n "s/.*Width: *//p")
    h=$(xwininfo -id "$id" | sed -n "s/.*Height: *//p")
    read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n "s/.*= //p" | tr -d ,) || true
    l=${l:-0} r=${r:-0} t=${t:-0} b=${b:-0}
    import -window root -crop "$((w + l + r))x$((h + t + b))+$((x - l))+$((y - t))" +repage "$out/$2.png"
    echo "$out/$2.png"
}

"$program" "$work/demo.nes" 2>"$work/stderr" &
main=$(wait_for_window "Тарвис   -   [ . . \\ demo.nes ]")
# The client area is 625 rows high at the start size; the menu bar sits above it.
menu=$(( $(xwininfo -id "$main" | sed -n "s/.*Height: *//p") - 625 ))

# Three cycles over the first ranges with three verdicts, moving on each time.
click "$main" 42 $((menu + 184))  # cbAuto: the range moves on after each verdict
for verdict in "104 80" "104 40" "104 120"; do
    click "$main" 64 $((menu + 544))  # "Внести изменения"
    question=$(wait_for_window "Введите информацию о работе изменённого файла")
    [ "$verdict" = "104 40" ] && shot "$question" question_dialog
    # shellcheck disable=SC2086
    click "$question" $verdict
    sleep 0.5
done
shot "$main" main_window

# The analysers, from the menu: open "Файл", move right to "Анализаторы".
for item in "pattern_analyser 0" "byte_frequency 1"; do
    read -r name downs <<<"$item"
    before=$(xdotool search --onlyvisible --name . | tr "\n" " ")
    click "$main" 15 $((menu / 2))
    sleep 0.3
    xdotool key Right
    for ((i = 0; i < downs; i++)); do xdotool key Down; done
    xdotool key Return
    analyser=$(new_window $before)
    if [ "$name" = byte_frequency ]; then
        sleep 0.5
        click "$analyser" 468 20                        # "Выполнить анализ" on the current range
        xdotool mousemove --window "$analyser" 420 400  # a value under the pointer for the readout
    fi
    shot "$analyser" "$name"
    wmctrl -i -c "$analyser"
    sleep 0.5
done
wmctrl -i -c "$main"
sleep 1
' || { echo "screenshots failed" >&2; exit 1; }
ls -l docs/screenshots
