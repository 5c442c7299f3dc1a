#!/usr/bin/env bash
# Runs a test program on a private X server under openbox, with the toolkit's
# X11 platform, and passes on its exit status.
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/x_windows.sh"
private_x_test under-x
start_x 1280x1024 openbox
export QT_QPA_PLATFORM=xcb
"$@"
