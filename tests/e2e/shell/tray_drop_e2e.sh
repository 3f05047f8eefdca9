#!/usr/bin/env bash
# End to end: under an X11 tray of the XEmbed kind (`trayer`, with openbox and a session bus on which no
# StatusNotifier host runs) the tray icon is a window of the application's own; an audio file dragged
# onto it is queued for transcription and opens the library, a text file is refused.
# TRAY_DROP_SHOT=<file.png> keeps a picture of the tray.
set -euo pipefail
app="$1"
source_program="$2"
fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2; exit 1; }
. "$(dirname "$0")/../session.sh"
. "$(dirname "$0")/../tray.sh"

use_private_home
start_display
start_openbox
start_session_bus
start_tray_host

mkdir -p "$XDG_CONFIG_HOME/Corvella"
printf '[General]\nhas_completed_onboarding=true\n' >"$XDG_CONFIG_HOME/Corvella/com.corvella.app.conf"
"$app" --autostart >"$work/app.log" 2>&1 &
app_pid=$!
track "$app_pid"

wait_for 300 icon_window >/dev/null || { xwininfo -root -tree | grep -i -A3 "panel\|corvella" >&2; fail "no tray icon appeared"; }
icon=$(icon_window)
xprop -id "$icon" XdndAware | grep -q "XdndAware(ATOM)" || fail "the tray icon does not take drops (no XdndAware)"
window_place "$icon" || fail "the tray icon went"
x=$win_x y=$win_y w=$win_w h=$win_h
cx=$((x + w / 2)); cy=$((y + h / 2))
echo "ok: the tray icon is a window of ours, docked at $x,$y, that takes drops"
if [ -n "${TRAY_DROP_SHOT:-}" ]; then
  sleep 0.5
  import -window root -crop "160x40+$((x - 120))+0" "$TRAY_DROP_SHOT" || true
fi

# An audio file: taken, queued, and the library opens. Dragged once the launch has settled: a main thread
# busy warming models up answers the drag late.
wait_for 300 grep -q "model warm-ups let go" "$work/app.log" || fail "the launch did not settle"
touch "$work/talk.wav" "$work/notes.txt"
status=0; "$source_program" "$cx" "$cy" "$work/talk.wav" >"$work/drop1.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/drop1.log" >&2; fail "the audio file dropped on the tray icon was not taken ($status)"; }
wait_for 200 grep -q "queued 1 file(s) for transcription" "$work/app.log" || { cat "$work/drop1.log" >&2; fail "the dropped file was not queued"; }
wait_for 100 grep -q "library window opened" "$work/app.log" || fail "the drop did not open the library window"
echo "ok: an audio file dropped on the tray icon is queued for transcription and opens the library"

# A text file: refused already while it is dragged over the icon (the pointer never promises a copy), and
# refused on the drop; nothing more is queued.
status=0; "$source_program" "$cx" "$cy" "$work/notes.txt" >"$work/drop2.log" 2>&1 || status=$?
grep -q "never offered a copy" "$work/drop2.log" ||
  { cat "$work/drop2.log" >&2; fail "the icon offered to take a text file while it was dragged"; }
[ "$status" -eq 1 ] || { cat "$work/drop2.log" >&2; fail "the text file's drop was not refused ($status)"; }
[ "$(grep -c "queued .* file(s) for transcription" "$work/app.log")" -eq 1 ] || fail "the text file was queued"
echo "ok: a text file dragged onto the tray icon is refused while dragged and on the drop"

# The icon still opens its menu on a click.
xdotool mousemove "$cx" "$cy" click 1
wait_for 50 menu_bottom >/dev/null || fail "clicking the tray icon opened no menu"
echo "ok: the tray icon opens its menu"
