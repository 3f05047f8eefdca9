#!/usr/bin/env bash
# The first dictation after a launch, the one the launch's warm-up exists for: the
# application is started as a login item (or, with --plain, from the launcher), left alone for SETTLE
# seconds once it has armed dictation, and then the dictation key
# (Right Alt) is held while the tiny test models' tones are spoken in real time into the microphone
# (one word per second), and released 0.2 s after the last word. Prints the time from the key's
# release until the words stand in a text field of another window, for the first dictation and for
# a second one right after it, each launch on a fresh private display, buses and sound server.
# The field is looked at every 10 ms.
#   bash bench/launch/run-first-dictation.sh build/Corvella/corvella build/tests/e2e/dictation/DictationTarget \
#        [--plain] [--notes N] [LAUNCHES [WORDS [SETTLE]]]
# --plain starts it as a user does from the launcher instead (it opens the library window), and --notes N
# gives it a library of N notes, written by bench_launch (beside the application in the build, or
# $CORVELLA_BENCH_LAUNCH): the first dictation right after a plain launch at 10,000 notes, at once,
# on two quiet cores:
#   taskset -c 6,7 bash bench/launch/run-first-dictation.sh build/Corvella/corvella \
#        build/tests/e2e/dictation/DictationTarget --plain --notes 10000 5 2 0
set -euo pipefail
app="$1"
target="$2"
shift 2
plain=""
notes=0
kind="tray-only"
while [ $# -gt 0 ]; do
  case "$1" in
    --plain) plain=1; kind="plain"; shift ;;
    --notes) notes="$2"; shift 2 ;;
    *) break ;;
  esac
done
launches="${1:-5}"
words_count="${2:-2}"
settle="${3:-10}"
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
library_writer="${CORVELLA_BENCH_LAUNCH:-$(dirname "$app")/../bench/launch/bench_launch}"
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
if [ "$notes" -gt 0 ]; then
  "$library_writer" --write-library "$notes" >/dev/null || fail "could not write the library with $library_writer"
fi
conf="$XDG_CONFIG_HOME/Corvella/com.corvella.app.conf"
write_conf() {
  printf '[General]\nhas_completed_onboarding=true\nvoice_audio_duck_mode=off\n' >"$conf.new"
  # A launch from the launcher opens the library window only once the build has run before.
  [ -f "$conf" ] && grep '^last_launched_build=' "$conf" >>"$conf.new" || true
  mv "$conf.new" "$conf"
}
if [ -n "$plain" ]; then
  write_conf
  start_logged "$work/app.log" "$app" --autostart
  wait_for 300 grep -q 'dictation armed' "$work/app.log" || fail "the first launch did not arm dictation"
  kill "$started"
  wait "$started" 2>/dev/null || true
fi
# How loaded the machine is, for judging a figure: the cores' busy and whole time so far (from /proc/stat),
# and from such a sample on, the cores' worth kept busy (this bench's own work among it) and the load average.
cpu_times() { awk '/^cpu / { print $2+$3+$4+$7+$8+$9, $2+$3+$4+$5+$6+$7+$8+$9 }' /proc/stat; }
load_since() {  # <cpu_times output>
  echo "$1 $(cpu_times)" | awk -v n="$(getconf _NPROCESSORS_ONLN)" -v l="$(cut -d' ' -f1-3 /proc/loadavg)" \
    '{ printf "%.1f of %d cores busy meanwhile (this bench among them), load average %s", ($3 - $1) / ($4 - $2) * n, n, l }'
}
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
quiet="$(cpu_times)"
sleep 1
echo "first dictation after a $kind launch with $notes notes: $(getconf _NPROCESSORS_ONLN) cores" \
  "($(nproc) usable), $words_count word(s) of tones ($(echo "0.3 + $words_count" | bc) s of audio)," \
  "launch left alone ${settle} s once dictation is armed; before it $(load_since "$quiet")"
bench_start="$(cpu_times)"
firsts=()
ready=0
for run in $(seq "$launches"); do
  rm -f "$work/field.txt"
  write_conf
  launch_start="$(cpu_times)"
  start_logged "$work/target.log" env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$target" "$work/field.txt"
  target_pid=$started
  wait_for 100 grep -q ready "$work/target.log" || fail "the target window did not start"
  if [ -n "$plain" ]; then start_logged "$work/app.log" "$app"; else start_logged "$work/app.log" "$app" --autostart; fi
  app_pid=$started
  wait_for 300 grep -q 'dictation armed' "$work/app.log" || fail "dictation was not armed"
  sleep "$settle"
  xdotool search --name "Dictation target" windowactivate --sync >/dev/null 2>&1 || true
  first="$(dictate "${all[@]:0:$words_count}")"
  second="$(dictate "${all[@]:$words_count:$words_count}")"
  firsts+=("$first")
  first_decode="$(grep -o -m1 'decode [^ ]* (models [a-z ]* at release)' "$work/app.log" || true)"
  [[ "$first_decode" != *"models ready"* ]] || ready=$((ready + 1))
  printf 'launch %d: release to text, first dictation %.3f s, second %.3f s; %s; %s\n' "$run" "$first" "$second" \
    "$first_decode" "$(load_since "$launch_start")"
  grep -o 'models ready after [^ ]*' "$work/app.log" | head -1 | sed 's/^/  the model load the first dictation relied on: /'
  grep -o -m1 'library window opened' "$work/app.log" | sed 's/^/  /' || true
  grep -o -m1 'model warm-ups let go [0-9]* ms into the launch.*' "$work/app.log" | sed 's/^/  /' || true
  grep -o -m1 'a recording was asked for: held model warm-ups let go' "$work/app.log" | sed 's/^/  /' || true
  kill "$app_pid" "$target_pid" 2>/dev/null || true
  wait "$app_pid" "$target_pid" 2>/dev/null || true
done
sorted="$(printf '%s\n' "${firsts[@]}" | sort -n)"
printf 'first dictation, release to text, %d launches: median %.3f s, min %.3f s, max %.3f s; %d of %d with the models ready at release; %s\n' \
  "$launches" "$(echo "$sorted" | sed -n "$(( (launches + 1) / 2 ))p")" "$(echo "$sorted" | head -1)" \
  "$(echo "$sorted" | tail -1)" "$ready" "$launches" "$(load_since "$bench_start")"
