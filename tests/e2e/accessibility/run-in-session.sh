#!/usr/bin/env bash
# Runs one test program with its own Xvfb display, a private D-Bus session and an accessibility
# bus, all started here and stopped at the end.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "${1:-}" != "--inside" ]; then
    exec bash "$here/../keys/run-under-xvfb.sh" dbus-run-session -- bash "$0" --inside "$@"
fi
shift
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
cleanup() {
    kill "$launcher" 2>/dev/null || true
    wait "$launcher" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
    sleep 0.05
done
. "$(dirname "${BASH_SOURCE[0]}")/../crash-watch.sh"
# A test program that dies by a signal is a crash, even when ctest's retry passes.
status=0
"$@" || status=$?
crash_status "$status" "$(basename "$1")"
exit "$status"
