#!/usr/bin/env bash
# Runs one test program as a dictation starts for a user: its own Xvfb display with openbox, a
# session bus, an accessibility bus and a PulseAudio server (the program keeps its own private
# home). `mic`: a pipe source is the microphone (its fifo and the tones of three words are named in
# CORVELLA_E2E_MIC and CORVELLA_E2E_TONES); `nomic`: only the speakers, no input at all.
#   run-dictation-start.sh <program> <mic|nomic> <source folder> [program arguments...]
set -euo pipefail
program="$1"
microphone="$2"
src="$3"
shift 3
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
source "$src/tests/e2e/session.sh"
use_private_home
mkdir -p "$XDG_CONFIG_HOME/Corvella" "$XDG_DATA_HOME"
start_display
start_openbox
start_session_bus
start_accessibility_bus
# A screen reader is on before the program starts, as on a desktop where the user relies on one.
dbus-send --session --print-reply --reply-timeout=10000 --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:ScreenReaderEnabled variant:boolean:true >/dev/null ||
  fail "the screen reader switch did not turn on"
if [ "$microphone" = mic ]; then
  start_pulse "module-null-sink sink_name=speakers" \
    "module-pipe-source source_name=mic file=$work/mic.fifo format=s16le rate=16000 channels=1"
  timeout 30 pactl set-default-source mic || fail "the pipe could not be made the default source"
  exec 5<>"$work/mic.fifo"  # held open, so the source never sees the writer go away
  /usr/bin/python3 "$src/tests/e2e/dictation/make_tones.py" "$src/tests/data/models/tiny_tones.json" \
    "$work/tones.raw" bravo charlie delta
  export CORVELLA_E2E_MIC="$work/mic.fifo" CORVELLA_E2E_TONES="$work/tones.raw"
else
  start_pulse "module-null-sink sink_name=speakers"
fi
export OMP_WAIT_POLICY=PASSIVE QT_QUICK_BACKEND=software
# A test program that dies by a signal is a crash, even when ctest's retry passes.
status=0
"$program" "$@" || status=$?
crash_status "$status" "$(basename "$program")"
exit "$status"
