#!/usr/bin/env bash
# Runs bench_launch against the application on a private Xvfb display with `trayer` as the tray
# host, a private session bus and PulseAudio server with null devices, and a private home where
# onboarding is done and the tiny test models are installed as the release.
#   bash bench/launch/run-launch-bench.sh build/bench/launch/bench_launch build/corvella [--plain] \
#     [--notes 0,1000,10000] [--busy 0,2] [--after-read SECONDS] [LAUNCHES [SETTLE]]
# A row per library size: that many notes are written into the private home before its launches. The
# freeze after a plain launch at 10,000 notes, with software drawing, quiet and beside two busy loops:
#   QT_QUICK_BACKEND=software bash bench/launch/run-launch-bench.sh build/bench/launch/bench_launch \
#     build/Corvella/corvella --plain --notes 10000 --busy 0,2 --after-read 10 4 0
set -euo pipefail
bench="$1"
app="$2"
shift 2
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$src/tests/e2e/session.sh"
use_private_home
# The bench keeps this home (with the models below) rather than making one of its own.
export CORVELLA_TEST_PRIVATE_HOME="$HOME"
start_display
start_session_bus
start_pulse "module-null-sink sink_name=speakers" "module-null-source source_name=mic"
mkdir -p "$XDG_CONFIG_HOME/Corvella" "$XDG_DATA_HOME"
# CORVELLA_BENCH_NO_MODELS=1 leaves them out: nothing for the launch's warm-up to load.
if [ -z "${CORVELLA_BENCH_NO_MODELS:-}" ]; then
  /usr/bin/python3 "$src/scripts/install_models.py" "$src/tests/data/models/parakeet-ultra-coreml" >/dev/null ||
    fail "could not install the models"
fi
printf '[General]\nhas_completed_onboarding=true\n' >"$XDG_CONFIG_HOME/Corvella/com.corvella.app.conf"
trayer --edge top --align right --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
pids+=($!)
wait_for 300 xdotool search --class trayer >/dev/null || fail "trayer did not start"
"$bench" "$app" "$@"
