# Sourced by dictation scripts, before session.sh: one dictation of words the tiny test models hear as
# tones, typed into the target window. The microphone is a null sink's monitor remapped as a source: as
# with a real microphone, what is played into it while nothing records is gone. The sourcing script sets
# `target` (the target window program) and `src` (the source tree); the field's text lands in
# "$work/field.txt".
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2
  [ -f "$work/field.txt" ] && echo "field: $(cat "$work/field.txt")" >&2
  exit 1
}
field_matches() { [ -f "$work/field.txt" ] && grep -qiE -- "$1" "$work/field.txt"; }

# The microphone and speakers, the models, a finished setup, and the words as tones.
prepare_words() {  # <word>...
  start_pulse "module-null-sink sink_name=speakers" "module-null-sink sink_name=voice rate=16000 channels=1" \
    "module-remap-source source_name=mic master=voice.monitor channels=1"
  # A null sink nobody asks for a short latency renders two seconds at a time: a recording made of its
  # monitor got its first sound up to two seconds after it started, and lost what was said meanwhile. A
  # reader of the monitor that asks for 10 ms makes the microphone deliver as a real one does; what is
  # played while nobody records the microphone is gone all the same.
  pacat --record --raw --latency-msec=10 -d voice.monitor >/dev/null 2>&1 &
  track $!
  wait_for 100 eval 'pactl list short source-outputs | grep -q protocol-native' || fail "the monitor's reader did not start"
  pactl set-default-source mic
  pactl set-default-sink speakers
  mkdir -p "$XDG_CONFIG_HOME/Corvella"
  # As they stand (see install_tiny_models), or with models_as_a_user=1 as a user installs them (the form
  # chosen and the thread count measured): what a dictation at launch meets on a real machine.
  if [ -n "${models_as_a_user:-}" ]; then
    /usr/bin/python3 "$src/scripts/install_models.py" "$src/tests/data/models/parakeet-ultra-coreml" >/dev/null ||
      fail "could not install the models"
  else
    install_tiny_models
  fi
  onboarded voice_audio_duck_mode=off
  /usr/bin/python3 "$src/tests/e2e/dictation/make_tones.py" "$src/tests/data/models/tiny_tones.json" \
    "$work/tones.raw" "$@"
}

# The window with a focused text field that stands in for the user's editor.
open_target() {
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$target" "$work/field.txt" >"$work/target.log" 2>&1 &
  track $!
  wait_for 100 grep -q ready "$work/target.log" || fail "the target window did not start"
  wait_for 50 xdotool search --name "Dictation target" >/dev/null || fail "the target window is not mapped"
}

# The dictation key held while the words play in real time; with "live", from when the recording is
# live (the first dictation of a launch on a busy machine can start recording seconds after the key).
lives() { grep -c 'capture live' "$work/app.log" || true; }
more_lives_than() { [ "$(lives)" -gt "$1" ]; }
say_words() {  # [live]
  local before
  before=$(lives)
  xdotool keydown Alt_R
  if [ "${1:-}" = live ]; then
    wait_for 600 more_lives_than "$before" || { xdotool keyup Alt_R; fail "the recording did not start"; }
  fi
  pacat --playback --raw --format=s16le --rate=16000 --channels=1 -d voice "$work/tones.raw" ||
    { xdotool keyup Alt_R; fail "could not play into the microphone"; }
  sleep 0.5
  xdotool keyup Alt_R
}
