#!/usr/bin/env bash
# Runs one test program on a private Xvfb display that this script starts and stops (session.sh's, as every
# end-to-end test's). CORVELLA_XVFB_SCREEN sets the screen size; CORVELLA_XVFB_WM=openbox runs openbox on it.
set -euo pipefail
program="$1"
shift
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
. "$(dirname "${BASH_SOURCE[0]}")/../session.sh"
start_display "${CORVELLA_XVFB_SCREEN:-1280x800}"
case "${CORVELLA_XVFB_WM:-}" in
    "") ;;
    openbox)
        export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
        mkdir -p "$XDG_CONFIG_HOME"
        start_openbox
        ;;
    *) fail "no window manager $CORVELLA_XVFB_WM here (openbox is)" ;;
esac
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
# Said before the program starts: a run ended for taking too long then shows whether it got that far.
echo "xvfb: $DISPLAY ready after ${SECONDS} s; running $(basename "$program")" >&2
# A test program that dies by a signal is a crash, even when ctest's retry passes.
status=0
"$program" "$@" || status=$?
crash_status "$status" "$(basename "$program")"
exit "$status"
