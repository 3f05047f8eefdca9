#!/usr/bin/env bash
# Runs one test program on a private Xvfb display that this script starts and stops.
# CORVELLA_XVFB_SCREEN sets the screen size; CORVELLA_XVFB_WM names a window manager to run on it.
set -euo pipefail
program="$1"
shift
work="$(mktemp -d)"
. "$(dirname "${BASH_SOURCE[0]}")/../crash-watch.sh"
pids=()
# -noreset: a server whose last client leaves resets and closes the connections made meanwhile (the window
# manager's, right after a probe).
Xvfb -displayfd 3 -screen 0 "${CORVELLA_XVFB_SCREEN:-1280x800}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
track "$xvfb"
wm=""
cleanup() {
    # Only while still ours: a helper that ended early may have given its number to another test's process.
    if [ -n "$wm" ] && still_ours "$wm"; then kill "$wm" 2>/dev/null || true; fi
    ! still_ours "$xvfb" || kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
if [ ! -s "$work/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
if [ -n "${CORVELLA_XVFB_WM:-}" ]; then
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
    mkdir -p "$XDG_CONFIG_HOME"
    "$CORVELLA_XVFB_WM" >"$work/wm.log" 2>&1 &
    wm=$!
    track "$wm"
    for _ in $(seq 600); do
        if ! kill -0 "$wm" 2>/dev/null; then
            echo "$CORVELLA_XVFB_WM ended:" >&2
            cat "$work/wm.log" >&2
            exit 1
        fi
        timeout 10 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.05
    done
fi
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
# Said before the program starts: a run ended for taking too long then shows whether it got that far.
echo "xvfb: $DISPLAY ready after ${SECONDS} s; running $(basename "$program")" >&2
# A test program that dies by a signal is a crash, even when ctest's retry passes.
status=0
"$program" "$@" || status=$?
crash_status "$status" "$(basename "$program")"
exit "$status"
