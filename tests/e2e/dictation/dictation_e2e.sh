#!/usr/bin/env bash
# End to end, nothing faked: the application runs under its own Xvfb, session bus, PulseAudio
# server (a pipe source as the microphone, fed tones the tiny test models read as words) and a
# stand-in logind on a private system bus, with the tiny models installed as its release. A
# window with a focused text field stands in for the user's editor. The dictation key (Right Alt)
# is pressed with XTest.
#   1. hold, tones, release: the words arrive in the field; the spool is gone; history has it;
#   2. a second press 0.2 s after a release: both dictations arrive, in order;
#   3. Escape twice while holding: nothing is typed and the audio is deleted;
#   4. logind's PrepareForSleep while holding: nothing is typed and the audio is kept;
#   5. the user fixes a dictated word in the field by typing: the learned dictionary takes the fix;
#   6. into a password field: the words are typed (never copied), nothing enters the history, no keys are
#      listened to.
set -euo pipefail
app="$1"
target="$2"
src="$3"
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2
  [ -f "$work/field.txt" ] && echo "field: $(cat "$work/field.txt")" >&2
  exit 1
}
. "$(dirname "$0")/../session.sh"
count() { grep -c -- "$1" "$work/app.log" 2>/dev/null || true; }
more_than() { [ "$(count "$1")" -gt "$2" ]; }  # more_than <line> <n>: the log holds more such lines
field_matches() { [ -f "$work/field.txt" ] && grep -qiE -- "$1" "$work/field.txt"; }
indicator_shown() { xdotool search --onlyvisible --name "Corvella indicator" >/dev/null 2>&1; }
indicator_hidden() { ! indicator_shown; }
spools() { find "$XDG_DATA_HOME/Corvella/Dictation in progress" -name '*.caf' 2>/dev/null | wc -l; }
no_spools() { [ "$(spools)" -eq 0 ]; }
some_spools() { [ "$(spools)" -ge 1 ]; }
# The recording under way (the newest spool) holds the last tones played: the words were heard. Its
# header is a few hundred bytes, less than the silence after the last word.
heard() {
  local spool
  spool=$(ls -t "$XDG_DATA_HOME/Corvella/Dictation in progress/"*.caf 2>/dev/null | head -n1)
  [ -n "$spool" ] && [ "$(stat -c %s "$spool")" -ge "$(stat -c %s "$work/tones.raw")" ]
}
typed() { count 'keystroke insertion'; }  # deliveries typed into a field
# The application reads the microphone: a press opened its recording, which goes live on the first sound.
listening() { [ -n "$(timeout 10 pactl list short source-outputs 2>/dev/null)" ]; }

# The program entry, before any display exists.
"$app" --help | grep -q "Usage:" || fail "--help printed no usage"
"$app" --version | grep -q "^Corvella " || fail "--version printed no version"
status=0; "$app" --no-such-option 2>"$work/usage.err" || status=$?
[ "$status" -eq 2 ] && grep -q "unknown option" "$work/usage.err" || fail "an unknown option exited with $status"
status=0; env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$app" 2>"$work/nodisplay.err" || status=$?
[ "$status" -eq 1 ] && [ "$(wc -l <"$work/nodisplay.err")" -eq 1 ] || fail "without a display it exited with $status"
echo "ok: --help, --version, unknown options and a missing display"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Corvella" "$XDG_DATA_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb OMP_WAIT_POLICY=PASSIVE

start_display

# A session bus, and a second bus standing in for the system bus with logind on it.
dbus-daemon --session --nofork --print-address=3 3>"$work/session.bus" &
track $!
dbus-daemon --session --nofork --print-address=3 3>"$work/system.bus" &
track $!
wait_for 50 test -s "$work/session.bus" || fail "no session bus"
wait_for 50 test -s "$work/system.bus" || fail "no stand-in system bus"
export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/session.bus")"
export DBUS_SYSTEM_BUS_ADDRESS="$(head -n1 "$work/system.bus")"
# The accessibility bus, through which the application reads the focused field.
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
track $!
wait_for 100 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
  >/dev/null 2>&1 || fail "the accessibility bus did not start"
/usr/bin/python3 -m dbusmock --system --template logind >"$work/logind.log" 2>&1 &
track $!
wait_for 100 gdbus introspect --system --dest org.freedesktop.login1 --object-path /org/freedesktop/login1 \
  >/dev/null 2>&1 || fail "the stand-in logind did not start"

# The microphone: a pipe source the test writes tones into.
export PULSE_SERVER="unix:$work/pulse.sock"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no --log-target=stderr \
  --log-level=error -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse.sock" \
  -L "module-null-sink sink_name=speakers" \
  -L "module-pipe-source source_name=mic file=$work/mic.fifo format=s16le rate=16000 channels=1" \
  2>"$work/pulse.log" &
track $!
wait_for 100 pactl info >/dev/null 2>&1 || fail "PulseAudio did not start"
pactl set-default-source mic
exec 5<>"$work/mic.fifo"  # held open, so the source never sees the writer go away
tones() {  # tones <word...>: play them into the microphone
  /usr/bin/python3 "$src/tests/e2e/dictation/make_tones.py" "$src/tests/data/models/tiny_tones.json" \
    "$work/tones.raw" "$@"
  cat "$work/tones.raw" >&5
}
paced_tones() {  # paced_tones <word...>: the same, spoken in real time in the background; "$work/spoken"
  rm -f "$work/spoken"  # then holds the time the first sound went out; `speaker` ends with the last one
  /usr/bin/python3 "$src/tests/e2e/dictation/make_tones.py" --paced --started "$work/spoken" \
    "$src/tests/data/models/tiny_tones.json" "$work/mic.fifo" "$@" &
  speaker=$!
  track $speaker
}

# The tiny models, installed by hand as the release the recogniser loads.
/usr/bin/python3 "$src/scripts/install_models.py" "$src/tests/data/models/parakeet-ultra-coreml" >/dev/null ||
  fail "could not install the models"
printf '[General]\nhas_completed_onboarding=true\nvoice_audio_duck_mode=off\nvoice_learn_corrections=true\n' \
  >"$XDG_CONFIG_HOME/Corvella/com.corvella.app.conf"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$target" "$work/field.txt" >"$work/target.log" 2>&1 &
target_pid=$!
track $target_pid
wait_for 100 grep -q ready "$work/target.log" || fail "the target window did not start"
wait_for 50 xdotool search --name "Dictation target" >/dev/null || fail "the target window is not mapped"

"$app" >"$work/app.log" 2>&1 &
track $!
wait_for 300 more_than 'dictation armed' 0 || fail "dictation was not armed"
wait_for 600 more_than 'models loaded' 0 || fail "the recogniser did not load"

press() { xdotool keydown Alt_R; }
release() { xdotool keyup Alt_R; }
live_after() {  # live_after <count> [tries of 0.1 s]: wait until the capture-live lines exceed <count>
  wait_for "${2:-100}" more_than 'capture live' "$1"
}

# 1. One dictation.
lives=$(count 'capture live')
press
wait_for 100 listening || fail "the press opened no recording"
tones bravo charlie delta
# The first recording can wait for the recogniser's first load, which a busy machine stretches.
live_after "$lives" 900 || fail "the recording did not start"
wait_for 50 indicator_shown || fail "the indicator did not show while dictating"
wait_for 100 heard || fail "the words did not reach the recording"
release
wait_for 600 field_matches 'bravo.*charlie.*delta' || fail "the words did not arrive in the field"
wait_for 50 indicator_hidden || fail "the indicator stayed after the dictation"
wait_for 50 no_spools || fail "the spool file was not deleted"
wait_for 100 grep -q transcript_history "$XDG_CONFIG_HOME/Corvella/com.corvella.app.conf" ||
  fail "the history holds no entry"
echo "ok: hold, speak, release types the words; the indicator showed meanwhile; spool deleted; history kept"

# 2. The next press 0.2 s after a release, while the user still speaks: the first recording is
#    cut and keeps its samples, the second records on.
wait_for 100 more_than 'capture summary' 0 || fail "the first dictation did not end"
lives=$(count 'capture live')
press
wait_for 100 listening || fail "the press opened no recording"
paced_tones echo foxtrot:2.4 golf
live_after "$lives" || fail "the second recording did not start"
wait_for 100 test -s "$work/spoken" || fail "the words were not spoken"
# Released 0.5 s into a long "foxtrot" (1.3-3.7 s into the words), however late the words or the recording
# started: released in a silence, the tail ends at once and the next press has nothing to cut. The word
# outlasts a busy machine's delays in starting programs and handling keys; release and press go in one
# program so that only the 0.2 s lies between them.
sleep "$(/usr/bin/python3 -c 'import sys, time; print(max(0.0, float(open(sys.argv[1]).read()) + 1.8 - time.time()))' "$work/spoken")"
xdotool keyup Alt_R sleep 0.2 keydown Alt_R
# Held until the last word and the silence after it have been spoken.
wait "$speaker" || fail "the words could not be spoken"
release
wait_for 600 field_matches 'delta.*echo.*foxtrot.*golf' || fail "a cut recording lost its words"
grep -q "tail cut short by the next dictation" "$work/app.log" || fail "the second press did not cut the tail"
! grep -q "discarding audio" "$work/app.log" || fail "audio of a cut recording was discarded"
echo "ok: a press during the tail keeps both dictations"

# 3. Escape twice cancels: nothing typed, audio deleted.
before="$(cat "$work/field.txt")"
typed_before=$(typed)
lives=$(count 'capture live')
press
wait_for 100 listening || fail "the press opened no recording"
tones hotel
live_after "$lives" || fail "the third recording did not start"
wait_for 100 heard || fail "the word did not reach the third recording"
xdotool key Escape
xdotool key Escape
wait_for 50 grep -q "dictation cancelled" "$work/app.log" || fail "double Escape did not cancel"
release
wait_for 50 no_spools || fail "the cancelled audio was not deleted"
# Once its audio is gone nothing is left to type (the next typed dictation shows the field too).
[ "$(typed)" -eq "$typed_before" ] && [ "$(cat "$work/field.txt")" = "$before" ] ||
  fail "a cancelled dictation typed something"
echo "ok: double Escape cancels and deletes the audio"

# 4. Sleep while recording: nothing typed, audio kept for Try again.
lives=$(count 'capture live')
press
wait_for 100 listening || fail "the press opened no recording"
tones india
live_after "$lives" || fail "the fourth recording did not start"
wait_for 100 heard || fail "the word did not reach the fourth recording"
gdbus call --system --dest org.freedesktop.login1 --object-path /org/freedesktop/login1 \
  --method org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.login1.Manager PrepareForSleep b '[<true>]' \
  >/dev/null || fail "could not send PrepareForSleep"
wait_for 50 grep -q "sleep during a dictation" "$work/app.log" || fail "the sleep did not reach the dictation"
release
wait_for 50 some_spools || fail "the audio of a dictation cut off by sleep was not kept"
[ "$(typed)" -eq "$typed_before" ] && [ "$(cat "$work/field.txt")" = "$before" ] ||
  fail "a dictation cut off by sleep typed something"
echo "ok: sleep while recording keeps the audio and types nothing"

conf="$XDG_CONFIG_HOME/Corvella/com.corvella.app.conf"
learned_fix() { grep '^voice_learned_dictionary' "$conf" 2>/dev/null | grep -q 'juliett\b.*juliette\|juliette.*juliett\b'; }

# 5. Correction learning: "juliett" is dictated and the user makes it "juliette" in the field.
wait_for 100 more_than 'capture summary' 1 || fail "the earlier dictations did not end"
xdotool type " "  # dictations are joined as spoken: the user puts the space in
lives=$(count 'capture live')
press
wait_for 100 listening || fail "the press opened no recording"
tones juliett
live_after "$lives" || fail "the fifth recording did not start"
wait_for 100 heard || fail "the word did not reach the fifth recording"
release
wait_for 600 field_matches 'juliett[^a-z]*$' || fail "the dictated word did not arrive"
# Nothing came in between: the cancelled and the slept-through dictations never typed, even late.
[[ $(cat "$work/field.txt") == "$before "[Jj]uliett* ]] || fail "the field holds more than was dictated into it"
# This dictation's window: opened after its text was sent (the previous one's may open later than the
# dictations in between).
watched() { awk '/deliver: chars=/ {sent = NR} /window opened/ {opened = NR} END {exit !(sent && opened > sent)}' "$work/app.log"; }
wait_for 100 watched || fail "the delivered text is not watched for corrections"
tail="$(sed -E 's/.*[Jj]uliett//' "$work/field.txt")"  # what followed the word: punctuation
for _ in $(seq ${#tail}); do xdotool key BackSpace; done
xdotool type --delay 50 "e$tail"
field_matches 'juliette[^a-z]*$' || fail "the typed fix did not reach the field"
wait_for 200 learned_fix || fail "the learned dictionary does not hold the fix"
echo "ok: a word fixed by typing after delivery is learned"

# 6. A password field: the text is typed there, the history does not change, no keys are listened to.
kill "$target_pid" 2>/dev/null || true
history_before="$(grep '^transcript_history' "$conf")"
listens_before=$(count 'listening to typed keys')
windows_before=$(count 'window opened')
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$target" "$work/secret.txt" password >"$work/secret.log" 2>&1 &
track $!
wait_for 100 grep -q ready "$work/secret.log" || fail "the password window did not start"
wait_for 100 eval '[ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = "Dictation target" ]' ||
  fail "the password window did not take the focus"
lives=$(count 'capture live')
summaries=$(count 'capture summary')
press
wait_for 100 listening || fail "the press opened no recording"
tones kilo
live_after "$lives" || fail "the sixth recording did not start"
wait_for 100 heard || fail "the word did not reach the sixth recording"
release
wait_for 600 grep -q "secure input is on" "$work/app.log" || fail "the password field was not recognised"
# Checked once the dictation has ended (its summary is its last line).
wait_for 100 more_than 'capture summary' "$summaries" || fail "the sixth dictation did not end"
grep -q "dictation typed, kept off the clipboard" "$work/app.log" || fail "a password dictation was not typed"
wait_for 100 grep -qiE '^kilo[^a-z]*$' "$work/secret.txt" || fail "the password field holds $(cat "$work/secret.txt" 2>/dev/null)"
! grep -q "Concealed text copied" "$work/app.log" || fail "a password dictation went onto the clipboard"
[ "$(grep '^transcript_history' "$conf")" = "$history_before" ] || fail "a password dictation entered the history"
[ "$(count 'listening to typed keys')" -eq "$listens_before" ] || fail "keys were listened to in a password field"
[ "$(count 'window opened')" -eq "$windows_before" ] || fail "a password field was watched for corrections"
echo "ok: a password field gets the words typed, no clipboard, no history entry and no listening"
