#!/usr/bin/env bash
# Makes sure the Debian packages the build, the program and the tests need are
# installed: installs the missing ones as root, otherwise prints the command.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkgconf
  qt6-base-dev qt6-qpa-plugins libgl-dev
  fonts-dejavu-core fonts-liberation
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils diffutils locales
  fonts-dejavu-extra
  dpkg-dev file desktop-file-utils appstream librsvg2-bin
  clang libclang-rt-14-dev clang-format clang-tidy libxxhash-dev
  libxcb1-dev openbox xdotool wmctrl qt6-translations-l10n
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
