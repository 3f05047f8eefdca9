#!/usr/bin/env bash
# End to end: a bus that takes connections and never answers them (a socket nobody reads, as a bus whose
# daemon hangs leaves it) holds no part of the application. The tray icon comes up, dictation is armed, a
# capture from the command line is answered, and SIGTERM ends the application with status 0; the log says
# once that the bus did not answer. Which bus it is (the argument):
#   accessibility: AT_SPI_BUS_ADDRESS names it (Qt's accessibility bridge waited for it on the interface
#                  thread as the tray icon was named, and dictation was never armed);
#   accessibility-after-N: AT_SPI_BUS_ADDRESS names an accessibility bus that answers the first N
#                  connections and takes every later one without a word (the launch's look went through,
#                  and libatspi's connection then waited holding libdbus's lock, which the session bus
#                  needed, or Qt's bridge waited on the interface thread: the launch stopped for good);
#   session:       DBUS_SESSION_BUS_ADDRESS names it (the first QDBusConnection::sessionBus() of the launch
#                  waited for it for good);
#   session-idle:  the session bus answers the launch and its daemon is stopped once the application runs
#                  idle (giving back the application's name on the bus waited for an answer at the quit
#                  until the quit's grace ended it, status 143);
#   secrets:       a Secret Service that owns its name on the session bus and never answers, with remote
#                  access on and paired (the launch waited for the pairing's secret on the interface thread,
#                  49 s, and SIGTERM could not end it).
set -euo pipefail
app="$1"
mode="$2"
fail() { [ -z "${stop_at_idle:-}" ] || kill -CONT "$stop_at_idle" 2>/dev/null; echo "FAIL ($mode): $*" >&2; [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2; exit 1; }
. "$(dirname "$0")/../session.sh"
. "$(dirname "$0")/../tray.sh"

use_private_home
export OMP_WAIT_POLICY=PASSIVE
onboarded
start_display
# The sound server and the tray host have a session bus that answers: theirs would hang too. The silent
# one is the application's alone, and the command line's.
start_session_bus
session_daemon=${pids[-1]}
stop_at_idle=""
case "$mode" in
  accessibility)
    start_silent_socket "$work/hung-accessibility/bus"
    app_environment=(AT_SPI_BUS_ADDRESS="$silent_address")
    said="accessibility bus not reachable: no bus at $silent_address: it did not answer"
    ;;
  accessibility-after-*)
    start_accessibility_bus
    accessibility=$(dbus-send --session --print-reply=literal --reply-timeout=5000 --dest=org.a11y.Bus /org/a11y/bus \
      org.a11y.Bus.GetAddress | tr -d ' ')
    start_hanging_relay "$work/hanging-accessibility/bus" "$accessibility" "${mode#accessibility-after-}"
    app_environment=(AT_SPI_BUS_ADDRESS="$silent_address")
    said="accessibility bus not reachable: the bus at $silent_address did not answer a new connection in time"
    ;;
  session)
    start_silent_socket "$work/hung-session/bus"
    app_environment=(DBUS_SESSION_BUS_ADDRESS="$silent_address")
    said="the session bus does not answer (no bus at $silent_address: it did not answer)"
    ;;
  session-idle)
    app_environment=()
    stop_at_idle=$session_daemon
    said=""
    ;;
  secrets)
    start_silent_owner "$DBUS_SESSION_BUS_ADDRESS" org.freedesktop.secrets
    onboarded remote_gateway_enabled=true remote_gateway_id=gw-silent remote_gateway_name=Desk
    app_environment=()
    said="the keyring does not answer yet; remote access waits for it"
    ;;
  *) fail "unknown mode $mode" ;;
esac
start_pulse "module-null-sink sink_name=speakers" "module-null-source source_name=microphone"
start_tray_host

start_logged "$work/app.log" env "${app_environment[@]}" "$app"
app_pid=$started
# Each bound is what a busy machine needs, far from a hang: the bus is given 3 s before it counts as missing.
wait_for 300 icon_window >/dev/null || fail "no tray icon appeared"
wait_for_line 300 "$work/app.log" "dictation armed" || fail "dictation was not armed"
echo "ok ($mode): the tray icon is up and dictation is armed"
if [ -n "$stop_at_idle" ]; then
  wait_for_line 300 "$work/app.log" "the actions are on the session bus" || fail "the actions were not put on the bus"
  kill -STOP "$stop_at_idle"
  echo "ok ($mode): the bus daemon is stopped"
fi

status=0
env "${app_environment[@]}" timeout 60 "$app" --capture-note "Kestrel over the ridge" >"$work/capture.out" 2>"$work/capture.err" </dev/null ||
  status=$?
[ "$status" -eq 0 ] || fail "the capture exited $status: $(cat "$work/capture.err")"
[ "$(cat "$work/capture.out")" = "Kept it in your notes." ] || fail "the capture printed: $(cat "$work/capture.out")"
grep -rlq "Kestrel over the ridge" "$XDG_DATA_HOME/Corvella/Notes" || fail "the capture is not on disk"
echo "ok ($mode): a capture from the command line is answered"

# What is said of the service comes once the service had its time to answer.
[ -z "$said" ] || wait_for_line 600 "$work/app.log" "$said" || fail "the log does not say: $said"
kill -TERM "$app_pid"
timeout 30 tail --pid="$app_pid" -f /dev/null || true
! kill -0 "$app_pid" 2>/dev/null || fail "the application had not quit 30 s after SIGTERM"
status=0
wait "$app_pid" || status=$?
crash_status "$status" "the application ($mode)"
[ -z "$stop_at_idle" ] || kill -CONT "$stop_at_idle"
[ "$status" -eq 0 ] || fail "SIGTERM ended the application with status $status"
if [ -n "$said" ]; then
  [ "$(grep -cF -- "$said" "$work/app.log")" -eq 1 ] || fail "the log does not say once: $said"
  echo "ok ($mode): SIGTERM ends the application with status 0, and the log says once what did not answer"
else
  echo "ok ($mode): SIGTERM ends the application with status 0"
fi
