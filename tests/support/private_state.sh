#!/usr/bin/env bash
# Runs one test program with a private XDG_STATE_HOME and XDG_CONFIG_HOME, so
# that the journal of originals and the settings it writes never touch the
# user's own nor another test's; the folder goes however the program ends.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/tarvis-state-XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/config" || exit 1
XDG_STATE_HOME=$dir XDG_CONFIG_HOME=$dir/config TARVIS_TEST_STATE=$dir "$@"
