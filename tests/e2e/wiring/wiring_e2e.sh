#!/usr/bin/env bash
# End to end, the launch's wiring as the user meets it: the application runs under its own Xvfb with openbox,
# session bus, PulseAudio (a pipe source as the microphone), and a stand-in system bus with logind and the
# power-profiles daemon on it.
#   1. Ctrl+comma in the library window opens Settings;
#   2. the power-saver profile pauses the animation clock (its log under the application's subsystem);
#   3. the microphone unplugged mid-dictation (its module unloaded) ends the dictation with the notice,
#      types nothing and keeps the audio;
#   4. a dictation cut off by sleep is adopted as a note at the wake, with the one the microphone left,
#      and both are finished then.
# CORVELLA_E2E_SHOTS=<folder>: also keep screenshots there.
set -euo pipefail
app="$1"
target="$2"
src="$3"
shots="${CORVELLA_E2E_SHOTS:-}"
fail() {
  echo "FAIL: $*" >&2
  pactl list short sources >&2 2>/dev/null || true
  [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2
  exit 1
}
source "$src/tests/e2e/session.sh"
count() { grep -c -- "$1" "$work/app.log" 2>/dev/null || true; }
more_than() { [ "$(count "$1")" -gt "$2" ]; }
logged() { grep -q -- "$1" "$work/app.log"; }
shot() {  # shot <name> [window]: a picture for the reader of the run, never a check
  [ -n "$shots" ] || return 0
  mkdir -p "$shots"
  sleep 0.6
  /usr/bin/python3 "$src/tests/e2e/screenshot.py" "$shots/$1.png" ${2:+"$2"} || true
}
spools() { find "$XDG_DATA_HOME/Corvella/Dictation in progress" -name '*.caf' 2>/dev/null | wc -l; }
no_spools() { [ "$(spools)" -eq 0 ]; }
some_spools() { [ "$(spools)" -ge 1 ]; }

use_private_home
export OMP_WAIT_POLICY=PASSIVE QT_LOGGING_RULES="com.corvella.AnimationClock.debug=true"
start_display
start_openbox
start_session_bus
start_accessibility_bus
start_system_bus
/usr/bin/python3 -m dbusmock --system --template logind >"$work/logind.log" 2>&1 &
track $!
/usr/bin/python3 -m dbusmock --system --template power_profiles_daemon >"$work/profiles.log" 2>&1 &
track $!
wait_for 100 gdbus introspect --system --dest org.freedesktop.login1 --object-path /org/freedesktop/login1 \
  >/dev/null 2>&1 || fail "the stand-in logind did not start"
wait_for 100 gdbus introspect --system --dest net.hadess.PowerProfiles --object-path /net/hadess/PowerProfiles \
  >/dev/null 2>&1 || fail "the stand-in power-profiles daemon did not start"

# No sink, so no monitor source stands in for the microphone once it is gone.
mic_module="module-pipe-source source_name=mic file=$work/mic.fifo format=s16le rate=16000 channels=1"
start_pulse "$mic_module"
pactl set-default-source mic
exec 5<>"$work/mic.fifo"  # held open, so the source never sees the writer go away
tones() {
  /usr/bin/python3 "$src/tests/e2e/dictation/make_tones.py" "$src/tests/data/models/tiny_tones.json" \
    "$work/tones.raw" "$@"
  timeout 10 cat "$work/tones.raw" >&5 || fail "the microphone took no sound"
}
install_tiny_models
mkdir -p "$XDG_CONFIG_HOME/Corvella"
printf '[General]\nhas_completed_onboarding=true\nvoice_audio_duck_mode=off\n' \
  >"$XDG_CONFIG_HOME/Corvella/com.corvella.app.conf"

"$app" --autostart >"$work/app.log" 2>&1 &
track $!
wait_for 300 more_than 'dictation armed' 0 || fail "dictation was not armed"

# 1. Ctrl+comma in the library window.
status=0; timeout 20 "$app" >/dev/null 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "a second launch exited with $status"
wait_for 100 logged "library window opened" || fail "the library window did not open"
# Its log line comes as it is shown; the window manager maps it a moment later.
wait_for 100 sh -c "xdotool search --onlyvisible --name '^Corvella\$' >/dev/null" ||
  fail "the library window cannot be found"
library=$(xdotool search --onlyvisible --name '^Corvella$' | head -n1)
# The user clicks into the window (its heading), as one does before typing.
window_place "$library" || fail "the library window went"
lx=$win_x ly=$win_y
xdotool mousemove "$((lx + 400))" "$((ly + 90))" click 1
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
wait_for 50 focused "$library" || fail "the library window did not take the focus"
shot library
! logged "settings window opened" || fail "Settings opened by itself"
xdotool key ctrl+comma
wait_for 100 logged "settings window opened" || fail "Ctrl+comma in the library window did not open Settings"
shot settings-from-library
echo "ok: Ctrl+comma in the library window opens Settings"
if [ -n "$shots" ]; then  # the Languages page and its add menu, for the pictures only
  settings=$(xdotool getwindowfocus)
  window_place "$settings" || fail "the settings window went"
  sx=$win_x sy=$win_y
  xdotool mousemove "$((sx + 80))" "$((sy + 118))" click 1
  sleep 1
  xdotool mousemove "$((sx + 300))" "$((sy + 98))" click 1  # "Add language"
  shot languages-add-menu
  xdotool key Escape
fi

# 2. The power-saver profile: the animation clock pauses, and resumes when it ends.
set_profile() {
  gdbus call --system --dest net.hadess.PowerProfiles --object-path /net/hadess/PowerProfiles \
    --method org.freedesktop.DBus.Properties.Set net.hadess.PowerProfiles ActiveProfile "<'$1'>" >/dev/null ||
    fail "could not set the $1 profile"
}
set_profile power-saver
wait_for 100 logged "power-saver profile on" || fail "the power-saver profile was not heard"
wait_for 50 logged "com.corvella.AnimationClock.*suspended (low power on)" ||
  fail "the animation clock did not pause for the power-saver profile, under the application's subsystem"
set_profile balanced
wait_for 100 logged "power-saver profile off" || fail "the end of the power-saver profile was not heard"
echo "ok: the power-saver profile pauses the animation clock"

# 3. The microphone unplugged mid-dictation, in the field of another application.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$target" "$work/field.txt" >"$work/target.log" 2>&1 &
track $!
wait_for 100 grep -q ready "$work/target.log" || fail "the target window did not start"
wait_for 50 sh -c 'xdotool search --onlyvisible --name "Dictation target" >/dev/null' || fail "no target window"
sleep 1
before="$(cat "$work/field.txt" 2>/dev/null || true)"
lives=$(count 'capture live')
xdotool keydown Alt_R
sleep 0.5
tones bravo charlie
wait_for 900 more_than 'capture live' "$lives" || fail "the recording did not start"
wait_for 50 some_spools || fail "the dictation is not spooled"
sleep 1
pactl unload-module "$(pactl list short modules | awk '/module-pipe-source/ {print $1}')"
wait_for 100 logged "the microphone stopped during a dictation" || fail "the dropped microphone went unnoticed"
wait_for 30 sh -c 'xdotool search --onlyvisible --name "Corvella indicator" >/dev/null 2>&1' ||
  fail "no notice showed"
shot microphone-lost
xdotool keyup Alt_R
sleep 2
[ "$(cat "$work/field.txt" 2>/dev/null || true)" = "$before" ] || fail "a dictation whose microphone dropped typed something"
# What was said before the loss is filed as a memo at once, not left for the next launch.
wait_for 100 logged "adopted 1 dictation(s)" || fail "the audio of the dictation was not filed at once"
wait_for 50 no_spools || fail "the audio of the dictation was left behind"
echo "ok: a microphone unplugged mid-dictation ends it with the notice and files its audio at once"

# 4. A dictation cut off by sleep is adopted at the wake.
# The source removed its pipe with it, and makes a new one.
pactl load-module $mic_module >/dev/null && pactl set-default-source mic || fail "could not plug the microphone in again"
exec 5<>"$work/mic.fifo"
sleep 1
lives=$(count 'capture live')
xdotool keydown Alt_R
# The pipe source passes on only what is written while the recording listens: speak until it hears.
for _ in $(seq 10); do
  sleep 0.5
  tones delta
  wait_for 10 more_than 'capture live' "$lives" && break
done
more_than 'capture live' "$lives" || fail "the recording after replugging did not start"
sleep 0.5
prepare_for_sleep() {
  gdbus call --system --dest org.freedesktop.login1 --object-path /org/freedesktop/login1 \
    --method org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.login1.Manager PrepareForSleep b "[<$1>]" \
    >/dev/null || fail "could not send PrepareForSleep"
}
prepare_for_sleep true
wait_for 50 logged "sleep during a dictation" || fail "the sleep did not reach the dictation"
xdotool keyup Alt_R
wait_for 30 some_spools || fail "the audio of the dictation cut off by sleep was not kept"
prepare_for_sleep false
adopted_twice() { [ "$(count 'adopted 1 dictation(s)')" -ge 2 ]; }
wait_for 100 adopted_twice || fail "the wake did not adopt the dictation left behind"
no_spools || fail "audio was left behind after the wake"
# Adopted, they are finished at once, not left as empty notes until the next launch.
recovered() { [ "$(count 'com.corvella.MeetingRecovery: recovered ')" -ge 2 ]; }
wait_for 600 recovered || fail "the adopted dictations were not finished"
echo "ok: the wake makes notes of the dictations the sleep and the microphone cut off"
