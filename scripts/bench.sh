#!/usr/bin/env bash
# Lists or runs the benchmarks (the programs named bench_<area> under build/bench).
#   scripts/bench.sh              list them, with what each needs
#   scripts/bench.sh <area>...    build and run those (e.g. `scripts/bench.sh notes postprocess`)
#   scripts/bench.sh all          build and run every one whose needs are met
#   scripts/bench.sh recogniser   the recogniser's speed and memory at the real size, on the last four
#                                 cores: makes the 600M random-weight networks if missing, then runs
#                                 bench_asr (every form, fresh processes) and bench_dictation in the form
#                                 install_models.py would install on this machine
# Arguments after `--` go to Google Benchmark (e.g. `-- --benchmark_filter=Load`).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVELLA_BUILD_DIR:-$root/build}"

declare -A needs=(
  [asr]="tiny test networks; real sizes with CORVELLA_ASR_BENCH_MODELS=<release folder> (make_models.py --large)"
  [audio]="nothing"
  [intents]="dbus-daemon (a private session bus it starts)"
  [keys]="an X display: runs under tests/e2e/keys/run-under-xvfb.sh"
  [launch]="the application (built with it), Xvfb, trayer, dbus-daemon and pulseaudio: runs under bench/launch/run-launch-bench.sh"
  [library]="nothing"
  [ml]="~/.cache/corvella-models/large-110m or large-600m (scripts/make_models.py --large 110m|600m), or CORVELLA_BENCH_MODELS"
  [notes]="nothing"
  [postprocess]="hunspell dictionaries and the WordNet lexicon (scripts/packages/text.txt)"
  [settings]="an X display: runs under tests/e2e/keys/run-under-xvfb.sh"
)

areas=()
for dir in "$root"/bench/*/; do
  [ -f "$dir/CMakeLists.txt" ] && areas+=("$(basename "$dir")")
done

if [ $# -eq 0 ]; then
  for a in "${areas[@]}"; do printf '  %-12s bench_%-12s needs: %s\n' "$a" "$a" "${needs[$a]:-see bench/$a}"; done
  exit 0
fi

if [ "${1:-}" = recogniser ]; then
  models="${CORVELLA_ASR_BENCH_ROOT:-$HOME/.cache/corvella-models}"
  [ -d "$models/large-600m/parakeet-ultra-coreml" ] ||
    (cd "$root" && /usr/bin/python3 scripts/make_models.py --large 600m --out "$models/large-600m")
  bash "$root/scripts/build.sh" bench_asr bench_dictation
  cores=$(nproc --all)
  pin=()
  [ "$cores" -ge 4 ] && pin=(taskset -c "$((cores - 4))-$((cores - 1))")
  form=$("${pin[@]}" /usr/bin/python3 "$root/scripts/install_models.py" --print-choice \
    "$models/large-600m/parakeet-ultra-coreml" | tail -1)
  echo "== $cores cores, pinned to: ${pin[*]:-none}; load $(cut -d' ' -f1-3 /proc/loadavg); form: $form"
  CORVELLA_ASR_BENCH_ROOT="$models" "${pin[@]}" "$build/bench/asr/bench_asr" \
    --benchmark_filter='Window/600m|Agreement/600m'
  CORVELLA_DICTATION_BENCH_MODELS="$form" "${pin[@]}" "$build/bench/dictation/bench_dictation"
  exit
fi

wanted=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do wanted+=("$1"); shift; done
[ "${1:-}" != "--" ] || shift
if [ "${wanted[0]}" = "all" ]; then wanted=("${areas[@]}"); fi

targets=()
for a in "${wanted[@]}"; do targets+=("bench_$a"); done
[[ " ${wanted[*]} " != *" launch "* ]] || targets+=(corvella)
bash "$root/scripts/build.sh" "${targets[@]}"

status=0
for a in "${wanted[@]}"; do
  exe="$build/bench/$a/bench_$a"
  if [ ! -x "$exe" ]; then
    echo "bench: bench_$a was not built (needs: ${needs[$a]:-see bench/$a})"
    continue
  fi
  echo "== bench_$a"
  if [ "$a" = launch ]; then
    bash "$root/bench/launch/run-launch-bench.sh" "$exe" "$build/Corvella/corvella" "$@" || status=$?
  elif [ "$a" = keys ] || [ "$a" = settings ]; then
    bash "$root/tests/e2e/keys/run-under-xvfb.sh" "$exe" "$@" || status=$?
  else
    "$exe" "$@" || status=$?
  fi
done
exit $status
