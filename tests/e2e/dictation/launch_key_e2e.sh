#!/usr/bin/env bash
# End to end: the dictation key pressed as soon as dictation is armed at launch, while the launch is
# still busy, and the words said from the key on. The microphone is a null sink's monitor remapped
# as a source: as with a real microphone, what is played into it while nothing records is gone. The
# tones (words to the tiny test models) play in real time from the key down.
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
field_matches() { [ -f "$work/field.txt" ] && grep -qiE -- "$1" "$work/field.txt"; }

use_private_home
export OMP_WAIT_POLICY=PASSIVE
start_display
start_session_bus
start_accessibility_bus
start_pulse "module-null-sink sink_name=speakers" "module-null-sink sink_name=voice rate=16000 channels=1" \
  "module-remap-source source_name=mic master=voice.monitor channels=1"
pactl set-default-source mic
pactl set-default-sink speakers

mkdir -p "$XDG_CONFIG_HOME/Corvella"
/usr/bin/python3 "$src/scripts/install_models.py" "$src/tests/data/models/parakeet-ultra-coreml" >/dev/null ||
  fail "could not install the models"
onboarded voice_audio_duck_mode=off
/usr/bin/python3 "$src/tests/e2e/dictation/make_tones.py" "$src/tests/data/models/tiny_tones.json" \
  "$work/tones.raw" bravo charlie delta

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$target" "$work/field.txt" >"$work/target.log" 2>&1 &
track $!
wait_for 100 grep -q ready "$work/target.log" || fail "the target window did not start"
wait_for 50 xdotool search --name "Dictation target" >/dev/null || fail "the target window is not mapped"

"$app" >"$work/app.log" 2>&1 &
track $!
wait_for 300 grep -q 'dictation armed' "$work/app.log" || fail "dictation was not armed"
xdotool keydown Alt_R
pacat --playback --raw --format=s16le --rate=16000 --channels=1 -d voice "$work/tones.raw" ||
  { xdotool keyup Alt_R; fail "could not play into the microphone"; }
sleep 0.5
xdotool keyup Alt_R
wait_for 900 grep -q 'capture summary' "$work/app.log" || fail "no dictation ended"
wait_for 600 field_matches 'delta' || fail "nothing was typed"
field_matches 'bravo.*charlie.*delta' || fail "words said from the key press on were lost"
echo "ok: a key pressed as dictation is armed at launch types every word said from the key on"
