#!/usr/bin/env bash
# End to end: the application starts under a private X server with `trayer` as the tray host,
# shows its tray icon and opens its menu on a click; a browser launch maps no window and exits 0
# when standard input closes; a second launch hands its file to the first and exits.
set -euo pipefail
app="$1"
fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2; exit 1; }
. "$(dirname "$0")/../session.sh"
. "$(dirname "$0")/../tray.sh"

# A private home, runtime folder and no session bus of the user's.
use_private_home
unset DBUS_SESSION_BUS_ADDRESS
start_display

corvella_windows() { xwininfo -root -tree | grep -ci '"corvella"' || true; }

# 1. Browser-bridge mode: no window while it serves, exit 0 at the end of input.
mkfifo "$work/stdin"
"$app" chrome-extension://cfkmbgpnlhdabjeoiaafgjnmpkehnjoi/ <"$work/stdin" >"$work/bridge.out" 2>&1 &
bridge=$!
exec 4>"$work/stdin"
sleep 1
kill -0 "$bridge" 2>/dev/null || fail "the bridge ended while its input was open"
[ "$(corvella_windows)" -eq 0 ] || fail "the bridge mapped a window"
exec 4>&-
status=0; wait "$bridge" || status=$?; crash_status "$status" "the browser bridge"
[ "$status" -eq 0 ] || fail "the bridge exited with $status"
status=0; timeout 10 "$app" chrome-extension://cfkmbgpnlhdabjeoiaafgjnmpkehnjoi/ <&- >/dev/null 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the bridge with standard input closed exited with $status"
[ "$(corvella_windows)" -eq 0 ] || fail "the bridge left a window"
# Another extension's call gets no service: the bridge leaves at once, quietly.
"$app" chrome-extension://abc/ <"$work/stdin" >/dev/null 2>&1 &
other=$!
exec 4>"$work/stdin"
ended() { ! kill -0 "$other" 2>/dev/null; }
wait_for 100 ended || fail "another extension's call was served"
exec 4>&-
status=0; wait "$other" || status=$?; crash_status "$status" "the second launch"
[ "$status" -eq 0 ] || fail "the bridge refused another extension with status $status"
echo "ok: browser-bridge mode maps no window, exits 0, and serves only our extension"

# 2. The application with a tray host: the icon is docked, and a click opens the menu.
start_tray_host
"$app" >"$work/app.log" 2>&1 &
app_pid=$!
track "$app_pid"

wait_for 150 icon_window >/dev/null || fail "no tray icon appeared"
icon=$(icon_window)
window_place "$icon" || fail "the tray icon went"
x=$win_x y=$win_y
echo "ok: tray icon docked at $x,$y"

# The menu is opened once the launch's windows are up: one of them taking the focus after the menu took the
# keyboard would take the menu's keys with it.
wait_for_line 600 "$work/app.log" "the launch's windows" || fail "the launch's windows did not come up"
xdotool mousemove "$((x + 8))" "$((y + 8))" click 1
wait_for 50 menu_bottom >/dev/null || fail "clicking the tray icon opened no menu"
echo "ok: the tray menu opens"
close_menu || fail "Escape did not close the tray menu (the keyboard held: $(menu_has_keyboard 0 && echo yes || echo no);" \
  "the application's state: $(ps -o stat=,wchan= -p "$app_pid"))"
# trayer maps a docked icon itself: Qt must not be asked to show a window already mapped.
! grep -q "called on mapped window" "$work/app.log" || fail "docking logged: $(grep "mapped window" "$work/app.log")"

# 3. A second launch reaches the first, hands over its file, and exits.
touch "$work/talk.wav"
status=0; (cd "$work" && timeout 20 "$app" talk.wav >"$work/second.log" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "the second launch exited with $status"
wait_for 50 grep -q "another launch handed over 1 item(s)" "$work/app.log" || fail "the first instance heard nothing"
status=0; timeout 20 "$app" >/dev/null 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "a plain second launch exited with $status"
wait_for 50 grep -q "another launch asked to reopen" "$work/app.log" || fail "the reopen did not arrive"
kill -0 "$app_pid" 2>/dev/null || fail "the first instance is gone"
echo "ok: a second launch reaches the first instance"

# 4. However the application ends, its log says why: Quit from the menu, and a signal from outside.
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
quit_from_tray || fail "the tray menu did not open again"
wait_for 100 app_ended || fail "Quit from the menu did not end the application"
status=0; wait "$app_pid" || status=$?; crash_status "$status" "the application"
[ "$status" -eq 0 ] || fail "Quit from the menu exited with $status"
grep -q "quitting: chosen from the menu" "$work/app.log" || fail "the log does not say Quit was chosen"
grep -q "the event loop ended with code 0" "$work/app.log" || fail "the log does not say the event loop ended"
# Past onboarding, started at login (no window): a plain second launch opens the library window.
mkdir -p "$XDG_CONFIG_HOME/Corvella"
printf '[General]\nhas_completed_onboarding=true\n' >"$XDG_CONFIG_HOME/Corvella/com.corvella.app.conf"
# One note in the library, to be edited and left unsaved when the session ends.
note_id=5E0C2D41-7A3B-4C55-9D1E-2F6A8B9C0D17
note_file="$XDG_DATA_HOME/Corvella/Notes/$note_id/note.json"
mkdir -p "$(dirname "$note_file")"
cat >"$note_file" <<NOTE
{"id": "$note_id", "kind": "memo", "title": "Shopping", "body": "Bread",
 "createdAt": "2026-01-05T10:00:00Z", "updatedAt": "2026-01-05T10:00:00Z", "captureState": "filed",
 "source": {"kind": "memo", "capturedAt": "2026-01-05T10:00:00Z", "attachmentNames": []}}
NOTE
"$app" --autostart >"$work/app2.log" 2>&1 &
app_pid=$!
track "$app_pid"
wait_for 150 icon_window >/dev/null || fail "no tray icon after starting again"
! grep -q "library window opened" "$work/app2.log" || fail "a launch at login opened the library window"
status=0; timeout 20 "$app" >/dev/null 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "a plain second launch exited with $status"
wait_for 100 grep -q "library window opened" "$work/app2.log" || fail "a second launch did not open the library window"
echo "ok: a second launch opens the library window beside the tray icon"
# Open the note in the library window and type into its body without saving.
library=$(library_window)
[ -n "$library" ] || fail "the library window cannot be found"
window_place "$library" || fail "the library window went"
lx=$win_x ly=$win_y
reader_open() { xdotool search --onlyvisible --name '^Note' >/dev/null 2>&1; }
for _ in 1 2 3; do
  xdotool mousemove "$((lx + 560))" "$((ly + 170))" click 1
  wait_for 30 reader_open && break
done
reader_open || fail "the note did not open in the library window"
sleep 0.5
xdotool mousemove "$((lx + 300))" "$((ly + 261))" click 1
sleep 0.5
xdotool key ctrl+End type --delay 20 " and milk"
sleep 0.5
kill -TERM "$app_pid"
status=0; wait "$app_pid" || status=$?; crash_status "$status" "the application"
[ "$status" -eq 0 ] || fail "SIGTERM ended the application with status $status instead of quitting it"
for line in "asked to quit by signal 15 (SIGTERM), sent by process $$" "quitting: asked by signal 15 (SIGTERM)" \
  "the event loop ended with code 0"; do
  grep -qF "$line" "$work/app2.log" || {
    sed 's/^/app2: /' "$work/app2.log" >&2
    fail "the log does not say: $line"
  }
done
grep -q '"body" : "Bread and milk"' "$note_file" || {
  sed 's/^/note: /' "$note_file" >&2
  fail "the draft typed in the reader was lost when SIGTERM ended the application"
}
echo "ok: Quit from the menu and a SIGTERM each quit cleanly, leave a line in the log, and keep the reader's draft"
