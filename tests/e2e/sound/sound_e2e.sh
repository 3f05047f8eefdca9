#!/usr/bin/env bash
# A sound played into a private PulseAudio null sink is recorded from its monitor: it lasts as long
# as its recipe and is loud enough. Switching the default output to a 44.1 kHz sink renders again.
set -euo pipefail
probe="$1"
work="$(mktemp -d)"
pids=()
. "$(dirname "${BASH_SOURCE[0]}")/../crash-watch.sh"
cleanup() {
  end_newest_first "${pids[@]}"
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/probe.log" ] && sed 's/^/probe: /' "$work/probe.log" >&2; exit 1; }
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export PULSE_SERVER="unix:$work/pulse.sock"
# Sinks keep the rate they were loaded with: the server would otherwise switch an idle 44.1 kHz sink
# to 48 kHz for the 48 kHz stream it moves there when the default changes.
mkdir -p "$HOME/.config/pulse"
printf 'default-sample-rate = 44100\nalternate-sample-rate = 44100\n' >"$HOME/.config/pulse/daemon.conf"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no --log-target=stderr \
  --log-level=error -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse.sock" \
  -L "module-null-sink sink_name=main rate=48000 channels=1" \
  -L "module-null-sink sink_name=other rate=44100 channels=1" \
  2>"$work/pulse.log" &
track $!
wait_for 100 pactl info >/dev/null 2>&1 || fail "PulseAudio did not start"
pactl set-default-sink main

# Records the monitor of a sink as raw 32-bit floats at the sink's own rate.
record() {  # record <sink> <rate> <file>
  parec -d "$1.monitor" --format=float32le --rate="$2" --channels=1 --raw >"$3" 2>/dev/null &
  echo $!
}
# Whether a recording of <sink>'s monitor is connected to the server.
recording() {  # <sink>
  local source
  source=$(pactl list short sources | awk -v name="$1.monitor" '$2 == name {print $1}')
  [ -n "$source" ] && pactl list short source-outputs | awk -v s="$source" '$2 == s {n++} END {exit !n}'
}
# Prints "<seconds above -40 dBFS> <peak>" for a recording.
measure() {  # measure <file> <rate>
  /usr/bin/python3 - "$1" "$2" <<'PY'
import array, sys
data = array.array('f', open(sys.argv[1], 'rb').read())
rate = float(sys.argv[2])
loud = [i for i, v in enumerate(data) if abs(v) > 0.01]
peak = max((abs(v) for v in data), default=0.0)
span = (loud[-1] - loud[0]) / rate if loud else 0.0
print(f"{span:.3f} {peak:.3f}")
PY
}

# The server moves recordings of the old default's monitor along with the default: each sink is
# recorded only while it is the default.
main_pid=$(record main 48000 "$work/main.raw")
track "$main_pid"
other_pid=""
wait_for 100 recording main || fail "the recording of the main sink did not start"
coproc PROBE { "$probe" success error 2>&1; }
probe_pid=$PROBE_PID
exec 6>&"${PROBE[1]}"
while read -r -u "${PROBE[0]}" line; do
  echo "$line" >>"$work/probe.log"
  case "$line" in
    waiting)
      ! still_ours "$main_pid" || kill "$main_pid" 2>/dev/null || true
      pactl set-default-sink other
      other_pid=$(record other 44100 "$work/other.raw")
      track "$other_pid"
      wait_for 100 recording other || fail "the recording of the other sink did not start"
      echo next >&6
      ;;
  esac
done
wait "$probe_pid" || fail "the probe failed"
sleep 0.5
for p in "$main_pid" "$other_pid"; do ! still_ours "$p" || kill "$p" 2>/dev/null || true; done
grep -q "played success at 48000 Hz" "$work/probe.log" || fail "success was not rendered at 48 kHz"
grep -q "played error at 44100 Hz" "$work/probe.log" || fail "after the switch, error was not rendered at 44.1 kHz"

read -r span peak < <(measure "$work/main.raw" 48000)
echo "success on the 48 kHz sink: ${span} s above -40 dBFS, peak ${peak}"
# The audible part of success: its three tones (0.3 s) with the first echo; the rest fades below -40 dB.
/usr/bin/python3 -c "import sys; s, p = float('$span'), float('$peak'); sys.exit(0 if 0.2 < s < 1.3 and p > 0.05 else 1)" ||
  fail "success had the wrong length or level"
read -r span peak < <(measure "$work/other.raw" 44100)
echo "error on the 44.1 kHz sink: ${span} s above -40 dBFS, peak ${peak}"
/usr/bin/python3 -c "import sys; s, p = float('$span'), float('$peak'); sys.exit(0 if 0.1 < s < 0.45 and p > 0.05 else 1)" ||
  fail "error had the wrong length or level"
echo "ok: sounds play at the output's rate and render again when it changes"
