#!/usr/bin/env bash
# The first dictation after a tray-only launch, the one the launch's warm-up exists for: the
# application is started as a login item, left alone for SETTLE seconds, and then the dictation key
# (Right Alt) is held while the tiny test models' tones are spoken in real time into the microphone
# (one word per second), and released 0.2 s after the last word. Prints the time from the key's
# release until the words stand in a text field of another window, for the first dictation and for
# a second one right after it, each launch on a fresh private display, buses and sound server.
# The field is looked at every 10 ms.
#   bash bench/launch/run-first-dictation.sh build/Corvella/corvella build/tests/e2e/dictation/DictationTarget \
#        [LAUNCHES [WORDS [SETTLE]]]
set -euo pipefail
app="$1"
target="$2"
launches="${3:-5}"
words_count="${4:-2}"
settle="${5:-10}"
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && tail -20 "$work/app.log" >&2; exit 1; }
source "$src/tests/e2e/session.sh"
use_private_home
start_display
start_session_bus
start_accessibility_bus
start_pulse "module-null-sink sink_name=speakers" \
  "module-pipe-source source_name=mic file=$work/mic.fifo format=s16le rate=16000 channels=1"
pactl set-default-source mic
exec 5<>"$work/mic.fifo"
mkdir -p "$XDG_CONFIG_HOME/Corvella" "$XDG_DATA_HOME"
/usr/bin/python3 "$src/scripts/install_models.py" "$src/tests/data/models/parakeet-ultra-coreml" >/dev/null ||
  fail "could not install the models"
all=(bravo charlie delta echo foxtrot golf hotel india)
now() { date +%s.%N; }
field_has() { [ -f "$work/field.txt" ] && grep -qiE -- "$1" "$work/field.txt"; }
# One dictation of the given words; prints seconds from release to text.
dictate() {
  local pattern
  pattern="$(IFS='.*'; echo "$*")"
  xdotool keydown Alt_R
  sleep 0.3
  /usr/bin/python3 "$src/tests/e2e/dictation/make_tones.py" --paced "$src/tests/data/models/tiny_tones.json" \
    "$work/mic.fifo" "$@"
  sleep 0.2
  xdotool keyup Alt_R
  local released
  released="$(now)"
  for _ in $(seq 6000); do field_has "$pattern" && break; sleep 0.01; done
  field_has "$pattern" || fail "the words '$*' did not arrive"
  echo "$(now) - $released" | bc -l
}
echo "first dictation after a tray-only launch: $(getconf _NPROCESSORS_ONLN) cores ($(nproc) usable), $words_count word(s) of tones" \
  "($(echo "0.3 + $words_count" | bc) s of audio), launch left alone ${settle} s; load average $(cut -d' ' -f1-3 /proc/loadavg)"
firsts=()
for run in $(seq "$launches"); do
  rm -f "$work/field.txt"
  printf '[General]\nhas_completed_onboarding=true\nvoice_audio_duck_mode=off\n' \
    >"$XDG_CONFIG_HOME/Corvella/com.corvella.app.conf"
  start_logged "$work/target.log" env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$target" "$work/field.txt"
  target_pid=$started
  wait_for 100 grep -q ready "$work/target.log" || fail "the target window did not start"
  start_logged "$work/app.log" "$app" --autostart
  app_pid=$started
  wait_for 300 grep -q 'dictation armed' "$work/app.log" || fail "dictation was not armed"
  sleep "$settle"
  xdotool search --name "Dictation target" windowactivate --sync >/dev/null 2>&1 || true
  first="$(dictate "${all[@]:0:$words_count}")"
  second="$(dictate "${all[@]:$words_count:$words_count}")"
  firsts+=("$first")
  printf 'launch %d: release to text, first dictation %.3f s, second %.3f s; %s\n' "$run" "$first" "$second" \
    "$(grep -o 'decode [^ ]* (models [a-z ]* at release)' "$work/app.log" | head -1)"
  grep -o 'models ready after [^ ]*' "$work/app.log" | head -1 | sed 's/^/  the model load the first dictation relied on: /' 
  kill "$app_pid" "$target_pid" 2>/dev/null || true
  wait "$app_pid" "$target_pid" 2>/dev/null || true
done
sorted="$(printf '%s\n' "${firsts[@]}" | sort -n)"
printf 'first dictation, release to text, %d launches: median %.3f s, min %.3f s, max %.3f s; load average %s\n' \
  "$launches" "$(echo "$sorted" | sed -n "$(( (launches + 1) / 2 ))p")" "$(echo "$sorted" | head -1)" \
  "$(echo "$sorted" | tail -1)" "$(cut -d' ' -f1-3 /proc/loadavg)"
