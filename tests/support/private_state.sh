#!/usr/bin/env bash
# Runs one test program with a private XDG_STATE_HOME, so that the journal of
# originals it writes never touches the user's own nor another test's; the
# folder goes however the program ends.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/tarvis-state-XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
XDG_STATE_HOME=$dir TARVIS_TEST_STATE=$dir "$@"
