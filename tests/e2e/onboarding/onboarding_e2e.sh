#!/usr/bin/env bash
# End to end, nothing faked: the built application's first launch with an empty private home,
# under its own Xvfb, session bus, accessibility bus and PulseAudio server, with the tiny models
# installed. The walk-through is driven as assistive technology drives it (controls found and
# pressed by name over the accessibility bus); the key slide's key and the try-it dictation use
# real key presses through XTest, and the try-it slide hears an espeak-ng sentence played into a
# null sink whose sound a remapped source hands to the application as its microphone. After each
# step the settings file is read back. Then a second launch shows no onboarding.
#   CORVELLA_E2E_SHOTS=<folder>: also keep a screenshot of every slide there.
set -euo pipefail
app="$1"
src="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
conf_path() { echo "$XDG_CONFIG_HOME/Corvella/com.corvella.app.conf"; }
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2
  [ -n "${XDG_CONFIG_HOME:-}" ] && [ -f "$(conf_path)" ] && sed 's/^/settings: /' "$(conf_path)" >&2
  [ -n "${DISPLAY:-}" ] && ui dump 2>/dev/null | sed 's/^/tree: /' >&2
  exit 1
}
ui() { /usr/bin/python3 "$here/atspi.py" "$@"; }
source "$here/../session.sh"

use_private_home
export OMP_WAIT_POLICY=PASSIVE QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_LOGGING_RULES="com.corvella.Onboarding.debug=true"
conf="$(conf_path)"
start_display
start_session_bus
start_accessibility_bus
# The microphone: what is played into the "voice" sink comes out of the "mic" source.
start_pulse "module-null-sink sink_name=speakers" "module-null-sink sink_name=voice rate=16000 channels=1" \
  "module-remap-source master=voice.monitor source_name=mic"
pactl set-default-sink speakers
pactl set-default-source mic
espeak-ng -v en -s 150 -w "$work/sentence.wav" "Meet me by the river at nine tomorrow morning." ||
  fail "espeak-ng made no speech"

install_tiny_models

# Settings: the stored value of a key; `stored KEY VALUE` waits until the file holds it.
setting() { [ -f "$conf" ] && sed -n "s/^$1=//p" "$conf" | head -n1; }
stored() {
  local key="$1" value="$2"
  wait_for 50 eval '[ "$(setting "$key")" = "$value" ]' ||
    fail "\"$key\" holds \"$(setting "$key")\", not \"$value\""
}
unset_setting() { [ -z "$(setting "$1")" ] || fail "\"$1\" was written: $(setting "$1")"; }
# The slide on screen: its step in the log, and its controls on the accessibility bus.
on_step() {  # on_step <step> <a control of the slide>
  wait_for 300 grep -q "onboarding step $1\$" "$work/app.log" || fail "the flow did not reach $1"
  wait_for 300 ui has "$2" || fail "the $1 slide shows no \"$2\""
  shoot "$1"
}
press() { wait_for 100 ui press "$@" || fail "nothing to press named $*"; }
dots() { wait_for 100 ui has "Step $1 of $2" || fail "the dots do not say step $1 of $2"; }
shots="${CORVELLA_E2E_SHOTS:-}"
shoot() {
  [ -n "$shots" ] || return 0
  mkdir -p "$shots"
  sleep 0.6  # only the picture waits for the slide's entrance; no check depends on it
  import -window "$(onboarding_window)" "$shots/$1.png" 2>/dev/null || true
}
onboarding_window() {
  local w
  for w in $(xdotool search --onlyvisible --class corvella 2>/dev/null || true); do
    [ "$(xwininfo -id "$w" | awk '/Width:/ {print $2}')" = 600 ] && { echo "$w"; return 0; }
  done
  return 1
}

# The main thread answers the accessibility bus, so the longest wait for an answer is its longest
# stall; a stall of seconds freezes the slides. `longest_stall <file>` reads the watcher's figure.
stall_limit=8  # the fault this guards against froze it for 12-17 s on a busy machine
# Started directly, not through `ui`: a function sent to the background runs in a subshell whose pid is
# the one kept, and stopping that subshell at the end left the watcher itself running for ever.
watch_stalls() {  # watch_stalls <file> [--from-start]
  /usr/bin/python3 "$here/atspi.py" stalls "${@:2}" >"$1" 2>/dev/null &
  track $!
}
longest_stall() { tail -n1 "$1" 2>/dev/null || echo 0; }
check_stalls() {  # check_stalls <file> <when> [limit]
  local s limit="${3:-$stall_limit}"
  s="$(longest_stall "$1")"
  echo "longest main-thread stall $2: ${s:-0} s"
  awk -v s="${s:-0}" -v limit="$limit" 'BEGIN { exit !(s < limit) }' ||
    fail "the main thread stalled for $s s $2"
}

# 1. The first launch opens onboarding on the promise slide.
watch_stalls "$work/stalls"
"$app" >"$work/app.log" 2>&1 &
app_pid=$!
track "$app_pid"
wait_for 300 onboarding_window >/dev/null || fail "the first launch opened no onboarding window"
on_step_promise() { wait_for 300 ui has "Set up Corvella"; }
on_step_promise || fail "the promise slide shows no \"Set up Corvella\""
shoot promise
# It cannot be closed at first launch, so the window manager is asked for no close button: the Motif
# hints allow moving only and a border without a title bar (some window managers keep a close button
# on any title bar).
hints="$(xprop -id "$(onboarding_window)" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | tr -d ' ')"
IFS=, read -r mwm_flags mwm_functions mwm_decorations _ <<<"$hints"
(( (mwm_flags & 3) == 3 && (mwm_functions & 0x21) == 0 && (mwm_decorations & 0x9) == 0 )) ||
  fail "the first-launch window offers a close button or a title bar: _MOTIF_WM_HINTS = $hints"
[ ! -f "$conf" ] || ! grep -q '^has_completed_onboarding=true' "$conf" || fail "completed before it began"
press "Set up Corvella"
echo "ok: the first launch opens onboarding"

# 2. Intent: keeping what gets said adds the notes and capture steps.
on_step intent "Keep what gets said"
dots 1 8
press "Keep what gets said"
stored setup_intent keep
echo "ok: intent stored"

# 3. Key: the right Shift key pressed on the slide becomes the dictation key at once; the left
#    Control key lights and picks nothing.
on_step key "Pick your key"
dots 2 10
xdotool mousemove --window "$(onboarding_window)" 300 300  # keys go to the window under the pointer
# The key is not live yet: holding the dictation key in force (the default, right Alt) records nothing.
xdotool keydown Alt_R
sleep 1
xdotool keyup Alt_R
! grep -q "dictation armed" "$work/app.log" || fail "dictation was armed before the try-it slide"
! grep -q "capture live" "$work/app.log" || fail "the dictation key started a recording on the key slide"
xdotool keydown Shift_R
stored dictation_key shiftRight
wait_for 50 ui checked "Right Shift" || fail "the right Shift card is not selected"
xdotool keyup Shift_R
xdotool keydown Control_L keyup Control_L
sleep 0.3
stored dictation_key shiftRight
ui checked "Right Shift" || fail "the left Control key changed the choice"
press "Continue"
echo "ok: the key pressed on the key slide is stored"

# 4. Language: a second language adds the translation step; taking it away again removes it.
on_step language "What will you dictate in?"
press "Français"
wait_for 50 grep -q '^dictation_languages=.*fr' "$conf" || fail "the second language was not stored"
dots 3 11
press "Français, selected"
wait_for 50 eval '! grep -q "^dictation_languages=.*fr" "$conf"' || fail "the second language stayed stored"
dots 3 10
press "Continue"
echo "ok: languages stored; the steps follow them"

# 5. Microphone: the sound server has a microphone, so it is on and Continue is there to press.
# The sentence is heard meanwhile, so the slide's picture shows the voice in its bars.
paplay -d voice "$work/sentence.wav" &
speaking=$!
on_step microphone "Let Corvella hear you"
press "Continue"
wait "$speaking" || true
echo "ok: microphone"

# 6. Accessibility: the display offers key and text services here.
on_step accessibility "So Corvella can type for you"
press "Continue"
echo "ok: accessibility"

# 7. Try it: a real dictation with the key picked on the key slide; its text lands on the slide,
#    not in any application and not in the history.
on_step tryIt "Try it now"
wait_for 300 grep -q "dictation armed: shiftRight" "$work/app.log" || fail "the try-it dictation was not armed"
wait_for 100 ui has "Skip this" || fail "no skip before the first dictation"
lives=$(grep -c "capture live" "$work/app.log" || true)
xdotool keydown Shift_R
wait_for 900 eval '[ "$(grep -c "capture live" "$work/app.log" || true)" -gt "$lives" ]' ||
  fail "the try-it recording did not start"
paplay -d voice "$work/sentence.wav" || fail "the sentence could not be played"
sleep 0.5  # the recogniser hears the sentence's end before the key goes up
xdotool keyup Shift_R
wait_for 600 ui has "That is all it takes." || fail "the try-it slide got no text"
said="$(ui describe "What you said")"
echo "$said" | grep -qiE '[a-z]' || fail "the card shows no words: \"$said\""
shoot tryIt-said
unset_setting transcript_history
press "That's it"
echo "ok: a spoken sentence lands on the try-it slide: \"$said\""

# 8. Notes: Continue stores where notes live.
on_step notes "Where should your notes live?"
press "Continue"
stored notes_location local
echo "ok: notes location stored"

# 9. Capture.
on_step capture "Keep more than your voice"
press "Continue"

# 10. Features: each card stores its switch the moment it is pressed.
on_step features "What else Corvella does"
ui checked "Tidy as I talk" || fail "tidying is not on by default"
press "Tidy as I talk"
stored auto_cleanup_level none
press "Tidy as I talk"
stored auto_cleanup_level light
press "Show the words"
stored live_preview_enabled true
press "Continue"
echo "ok: features stored as they are switched"

# 11. Done: finishing marks onboarding complete and closes the window; dictation stays armed.
on_step done "Start dictating"
check_stalls "$work/stalls" "during the walk-through"
unset_setting has_completed_onboarding
press "Start dictating"
stored has_completed_onboarding true
no_window() { ! onboarding_window >/dev/null; }
wait_for 100 no_window || fail "the window stayed after finishing"
wait_for 100 grep -q "onboarding complete (accessibility skipped: 0)" "$work/app.log" || fail "no completion line"
stored dictation_key shiftRight
stored setup_intent keep
echo "ok: finishing completes onboarding and closes the window"

# 12. The next launch goes straight to work.
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
# Counted from the moment the application joins the bus: this launch may show no window at all.
watch_stalls "$work/stalls.second" --from-start
"$app" >"$work/second.log" 2>&1 &
track $!
# Launch decides between onboarding and arming dictation in one place, so once armed it has decided.
wait_for 300 grep -q "dictation armed: shiftRight" "$work/second.log" || fail "the second launch did not arm dictation"
! onboarding_window >/dev/null || fail "the second launch opened onboarding again"
# Arming warms the models up, the launch's heaviest work and none of it on the main thread: the
# figure covers it when the models get ready within a minute.
wait_for 600 grep -q "models ready after" "$work/second.log" || echo "note: the models were not ready within a minute"
# Warm-ups wait until the launch's windows have drawn; loading the runtime alongside them froze this
# launch for 5-9 s.
check_stalls "$work/stalls.second" "while the second launch warmed the models" 5
echo "ok: the second launch shows no onboarding"
