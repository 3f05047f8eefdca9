#!/usr/bin/env bash
# End to end: a dictation in a session where the accessibility bus cannot be reached is typed as it is
# without a screen reader (see tone_dictation.sh), and the application then quits from its tray menu
# with status 0. How the bus is missing (the last argument):
#   no-service:        the session bus cannot start it (its launcher is not installed);
#   stale-address:     AT_SPI_BUS_ADDRESS names the dead bus of an earlier login, while this session's
#                      bus runs (the address, when set, is the only one the accessibility library uses);
#   stale-root-window: the X root window names a dead bus, as a launcher that was killed leaves it;
#   silent-registry:   AT_SPI_BUS_ADDRESS names a running bus on which the registry is owned and never
#                      answers (libatspi's first listening waited 25 s for it on the interface thread, at the
#                      dictation's start).
set -euo pipefail
app="$1"
target="$2"
src="$3"
mode="$4"
. "$(dirname "$0")/tone_dictation.sh"
. "$(dirname "$0")/../session.sh"
. "$(dirname "$0")/../tray.sh"
dead_socket() {  # <path>: a socket file nothing listens on any more
  mkdir -p "$(dirname "$1")"
  /usr/bin/python3 -c 'import socket, sys; s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.close()' "$1"
}
no_accessibility_bus() {
  ! timeout 10 dbus-send --session --print-reply --reply-timeout=5000 --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null 2>&1
}

use_private_home
export OMP_WAIT_POLICY=PASSIVE
app_environment=()
start_display
case "$mode" in
  no-service)
    # The user's own services come first: this one names a launcher that is not installed.
    mkdir -p "$XDG_DATA_HOME/dbus-1/services"
    printf '%s\n' '[D-BUS Service]' 'Name=org.a11y.Bus' "Exec=$work/not-installed/at-spi-bus-launcher" \
      >"$XDG_DATA_HOME/dbus-1/services/org.a11y.Bus.service"
    start_session_bus
    no_accessibility_bus || fail "the session bus started an accessibility bus"
    ;;
  stale-address)
    start_session_bus
    start_accessibility_bus
    dead_socket "$work/earlier-login/at-spi/bus"
    export AT_SPI_BUS_ADDRESS="unix:path=$work/earlier-login/at-spi/bus,guid=0123456789abcdef0123456789abcdef"
    ;;
  stale-root-window)
    start_session_bus
    dead_socket "$work/earlier-launcher/bus"
    xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "unix:path=$work/earlier-launcher/bus"
    ;;
  silent-registry)
    start_session_bus
    dbus-daemon --session --nofork --print-address=3 3>"$work/accessibility.bus" &
    track $!
    wait_for 50 test -s "$work/accessibility.bus" || fail "no accessibility bus"
    silent_registry_bus="$(head -n1 "$work/accessibility.bus")"
    start_silent_owner "$silent_registry_bus" org.a11y.atspi.Registry
    # The application's alone: the target window's toolkit would wait on that registry too.
    app_environment=(AT_SPI_BUS_ADDRESS="$silent_registry_bus")
    ;;
  *) fail "unknown mode $mode" ;;
esac
prepare_words bravo charlie delta
start_tray_host
open_target

env "${app_environment[@]}" "$app" >"$work/app.log" 2>&1 &
app_pid=$!
track "$app_pid"
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
end_status() { status=0; wait "$app_pid" || status=$?; }  # sets `status`: what the application ended with
wait_for 300 grep -q 'dictation armed' "$work/app.log" || fail "dictation was not armed"
say_words live
typed_or_ended() { field_matches 'delta' || app_ended; }
wait_for 900 typed_or_ended || fail "nothing was typed"
if app_ended; then end_status; fail "the application ended with status $status during the dictation ($mode)"; fi
field_matches 'bravo.*charlie.*delta' || fail "the words were not typed"
grep -q "accessibility bus not reachable" "$work/app.log" || fail "the log does not say the bus was not reached"
[ "$mode" != silent-registry ] || grep -qF "the registry on $silent_registry_bus does not answer" "$work/app.log" ||
  fail "the log does not say the registry did not answer"
echo "ok ($mode): the dictation is typed without the accessibility bus"

wait_for 150 icon_window >/dev/null || fail "no tray icon appeared"
quit_from_tray || fail "the tray menu did not open"
wait_for 200 app_ended || fail "Quit from the menu did not end the application"
end_status
[ "$status" -eq 0 ] || fail "the application exited with $status"
echo "ok ($mode): the application quits with status 0"
