#!/usr/bin/env bash
# Builds the Release Debian package, validates its desktop entry and AppStream
# metainfo, installs it with apt-get, and starts the installed program the way
# a desktop menu does: the desktop entry's command line with a file argument,
# on a private X server, until the window caption names that file.
# Needs root for the install; a package that was not installed before is
# removed again at the end.
set -euo pipefail
# The X tools print window names in the locale's encoding: UTF-8, whatever the caller's.
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
scripts/deps.sh
[ "$(id -u)" -eq 0 ] || { echo "package_test.sh installs a package: run it as root" >&2; exit 1; }

build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTARVIS_BUILD_TESTS=OFF -DTARVIS_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${TARVIS_JOBS:-$(nproc)}"
rm -f "$build"/tarvis_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/tarvis_*.deb)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
echo "== $deb"
dpkg-deb -f "$deb" Package Version Depends Recommends

echo "== validating the desktop entry and the metainfo"
desktop-file-validate packaging/tarvis.desktop
appstreamcli validate --no-net "$build"/packaging/*.metainfo.xml

echo "== installing"
installed_before=no
dpkg-query -W -f='${Status}' tarvis 2>/dev/null | grep -q "install ok installed" && installed_before=yes
cleanup() {
    [ "$installed_before" = yes ] || apt-get remove -y -qq tarvis >/dev/null 2>&1 || true
    rm -rf "${work:-}"
}
trap cleanup EXIT
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq -o DPkg::Lock::Timeout=300 "./$deb" >/dev/null

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for f in /usr/bin/tarvis /usr/share/applications/tarvis.desktop /usr/share/man/man1/tarvis.1.gz /usr/share/man/ru/man1/tarvis.1.gz \
         /usr/share/icons/hicolor/scalable/apps/tarvis.svg /usr/share/icons/hicolor/48x48/apps/tarvis.png; do
    [ -f "$f" ] || fail "$f not installed"
done
ls /usr/share/metainfo/*tarvis*.metainfo.xml >/dev/null 2>&1 || fail "no metainfo installed"
grep -q '<project_license>GPL-3.0-or-later</project_license>' /usr/share/metainfo/*tarvis*.metainfo.xml ||
    fail "the installed metainfo names no project licence"
copyright=/usr/share/doc/tarvis/copyright
if [ -f "$copyright" ]; then
    head -n1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
        fail "$copyright is not in the machine-readable format"
    grep -q '^License: GPL-3.0-or-later$' "$copyright" || fail "$copyright names no GPL-3.0-or-later"
    grep -q '/usr/share/common-licenses/GPL-3' "$copyright" && [ -f /usr/share/common-licenses/GPL-3 ] ||
        fail "$copyright points to no licence text on the system"
else
    fail "$copyright not installed"
fi
desktop-file-validate /usr/share/applications/tarvis.desktop || fail "installed desktop entry invalid"

out=$(env -u DISPLAY tarvis --version) && [ "$out" = "tarvis $version" ] ||
    fail "installed tarvis --version printed '$out', expected 'tarvis $version'"
echo "tarvis --version: $out"

echo "== starting the installed program from the desktop entry"
work=$(mktemp -d)
# The journal of originals and the settings in the private folder, not in the user's own.
export XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"
image="$work/demo image.nes"
scripts/make_demo_image.sh "$image" >/dev/null
# The entry's Exec line, its %f field replaced by the file as one argument.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/tarvis.desktop)
read -r -a words <<<"$exec_line"
command=()
for w in "${words[@]}"; do
    if [ "$w" = "%f" ]; then command+=("$image"); else command+=("$w"); fi
done
echo "command line: ${command[*]}"
caption="Тарвис   -   [ . . \\ demo image.nes ]"
export caption work x_windows=$PWD/tests/support/x_windows.sh
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    source "$x_windows"
    unset QT_QPA_PLATFORM
    "$@" 2>"$work/stderr" &
    pid=$!
    if id=$(wait_for_window "$caption" "$pid"); then
        echo "window $id: $(xprop -id "$id" _NET_WM_NAME)"
        icon=$(xprop -id "$id" _NET_WM_ICON | head -1)
        kill "$pid"; wait "$pid" 2>/dev/null
        # The installed icon, found through the icon theme.
        [[ "$icon" == *"Icon ("* ]] || { echo "no window icon: $icon"; exit 1; }
        echo "window icon: ${icon#*= }"
        exit 0
    fi
    echo "windows:"; list_windows
    cat "$work/stderr"; kill "$pid" 2>/dev/null; exit 1
' bash "${command[@]}" || fail "the installed program did not show the file in its caption"

[ "$failures" -eq 0 ] || exit 1
echo "package test passed"
