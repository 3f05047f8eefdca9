#!/usr/bin/env bash
# Runs one test program with its own Xvfb display, a private home, D-Bus session and an accessibility
# bus (see session.sh), all started here and stopped at the end.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "${1:-}" != "--inside" ]; then
    exec bash "$here/../keys/run-under-xvfb.sh" bash "$0" --inside "$@"
fi
shift
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
. "$here/../session.sh"
use_private_home
start_session_bus
start_accessibility_bus
# A test program that dies by a signal is a crash, even when ctest's retry passes.
status=0
"$@" || status=$?
crash_status "$status" "$(basename "$1")"
exit "$status"
