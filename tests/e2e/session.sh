# Sourced by end-to-end scripts: a private home, X display, session and accessibility buses and a
# PulseAudio server, each started here and stopped when the script ends. The sourcing script
# defines `fail <message>` before it starts anything. Sets `work` (a private folder, removed at the
# end) and `pids`.
work="$(mktemp -d)"
pids=()
. "$(dirname "${BASH_SOURCE[0]}")/crash-watch.sh"
cleanup() {
  local status=$?
  end_newest_first "${pids[@]}"
  crash_scan "$work" || status=1
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
# A step that fails under `set -e` would end the script without a word: fail saying which it was, inside
# functions too (-E).
set -E
trap 's=$?; trap - ERR; fail "line $LINENO: \"$BASH_COMMAND\" ended with status $s"' ERR

# A line per part of the session as it comes up: when a run is ended for taking too long, its output
# says how far it got. Each command these wait for is bounded, so that none waits for good.
session_step() { echo "session: $* ready after ${SECONDS} s" >&2; }

# The processes a launch started apart (session leaders) that carry "$mark" in their environment: the
# caller sets `mark` and passes it to each launch, so that only what its launches started is found.
started_apart() {
  local pid
  for pid in $(ps -e -o pid=,sid= | awk '$1 == $2 { print $1 }'); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "$mark" && echo "$pid"
  done
  return 0
}

# Whether <name> (the application's, by default) is owned on the session bus.
on_bus() {  # [<name>]
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:"${1:-com.corvella.app}" 2>/dev/null | grep -q "boolean true"
}

# Where X window <id> is on the screen: sets win_x and win_y (its upper-left corner), win_w and win_h;
# fails when there is no such window.
window_place() {  # <id>
  local info
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  read -r win_x win_y win_w win_h <<<"$(awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}' <<<"$info")"
}
# The library window: the largest visible window of ours (its title follows what it shows).
library_window() {
  local w
  for w in $(xdotool search --onlyvisible --class corvella 2>/dev/null || true); do
    window_place "$w" || continue
    [ "$win_w" -lt 600 ] || echo "$((win_w * win_h)) $w"
  done | sort -n | tail -n1 | cut -d' ' -f2
}

use_private_home() {
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
  export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
}

# -noreset: a server whose last client leaves resets and closes the connections made meanwhile, so that a
# window manager started right after a probe (xprop) could lose its connection and never come up.
# -r, no key repeat: a test's keys (xdotool waits between a key's press and its release) held off the
# processor on a loaded machine would be repeated by the server, and a letter typed once would come twice.
start_display() {  # start_display [<width>x<height> [<Xvfb option>...]]
  # The last display's number goes first: the new server's shell empties the file only once it runs.
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${1:-1280x800}x24" -nolisten tcp -noreset -r "${@:2}" 3>"$work/display" 2>/dev/null &
  track $!
  wait_for 100 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
  session_step "display $DISPLAY"
}

# openbox, waited for until it owns the screen (under load that can take more than 10 s).
start_openbox() {
  openbox >"$work/wm.log" 2>&1 &
  local wm=$!
  track "$wm"
  wait_for 300 sh -c "kill -0 $wm 2>/dev/null && timeout 10 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null |
    grep -q 'window id'" || fail "openbox did not start: $(tail -n 3 "$work/wm.log")"
  session_step "openbox"
}

# A second bus standing in for the system bus (the stand-in daemons are started on it by the caller).
start_system_bus() {
  dbus-daemon --session --nofork --print-address=3 3>"$work/system.bus" &
  track $!
  wait_for 50 test -s "$work/system.bus" || fail "no stand-in system bus"
  export DBUS_SYSTEM_BUS_ADDRESS="$(head -n1 "$work/system.bus")"
  session_step "system bus"
}

start_session_bus() {
  dbus-daemon --session --nofork --print-address=3 3>"$work/session.bus" &
  track $!
  wait_for 50 test -s "$work/session.bus" || fail "no session bus"
  export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/session.bus")"
  session_step "session bus"
}

# The accessibility bus, through which the application reads other windows and tests read it.
start_accessibility_bus() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  track $!
  wait_for 100 dbus-send --session --print-reply --reply-timeout=5000 --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null 2>&1 || fail "the accessibility bus did not start"
  session_step "accessibility bus"
}

# What hangs on a bus (see silent_bus.py): a socket at <path> that takes connections and never answers, as a
# bus whose daemon hangs leaves it; or a client of the bus at <address> that owns <name> and never answers.
start_silent_socket() {  # <path>; sets `silent_address`
  mkdir -p "$(dirname "$1")"
  start_silent silent_socket socket "$1"
  silent_address="unix:path=$1"
}
start_silent_owner() {  # <address> <name>
  start_silent "silent_$2" owner "$1" "$2"
}
# A socket at <path> relaying its first <n> connections to the bus at <address>, and taking every later one
# without a word: a bus that answered the first looks at it and then hung.
start_hanging_relay() {  # <path> <address> <n>; sets `silent_address`
  mkdir -p "$(dirname "$1")"
  start_silent "relay_$3" relay "$1" "$2" "$3"
  silent_address="unix:path=$1"
}
start_silent() {  # <name of its output> <silent_bus.py arguments>...
  local out="$work/$1.out"; shift
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/silent_bus.py" "$@" >"$out" 2>&1 &
  track $!
  wait_for 100 grep -qsx ready "$out" || fail "silent_bus.py $* did not come up: $(cat "$out")"
  session_step "silent $1"
}

# The settings of a user past onboarding, with these further "key=value" lines.
onboarded() {  # onboarded [<key=value>...]
  mkdir -p "$XDG_CONFIG_HOME/Corvella" "$XDG_DATA_HOME"
  printf '%s\n' '[General]' 'has_completed_onboarding=true' "$@" >"$XDG_CONFIG_HOME/Corvella/com.corvella.app.conf"
}

# The tone microphone, the tiny test models (they hear test tones only) and a finished setup: what a
# dictation needs. "without-models" leaves the models to be installed later, if at all.
ready_for_dictation() {  # [without-models]
  start_pulse "module-null-sink sink_name=speakers" \
    "module-sine-source source_name=microphone rate=16000 frequency=440"
  timeout 30 pactl set-default-source microphone || fail "the microphone could not be made the default"
  [ "${1:-}" = without-models ] || install_tiny_models
  onboarded voice_audio_duck_mode=off
}

# The tiny test models, installed as the release the recogniser loads: their float32 form, with no
# measuring. The installer's choice of a form and of a thread count starts the network runtime afresh
# for every form and count (15 to 25 CPU-seconds an install); dictation_e2e.sh and the dictation at launch
# (launch_key_e2e.sh) install as a user does.
install_tiny_models() {
  local src
  src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  /usr/bin/python3 "$src/scripts/install_models.py" --form float32 --no-speed \
    "$src/tests/data/models/parakeet-ultra-coreml" >/dev/null || fail "could not install the models"
}

start_pulse() {  # start_pulse <module with arguments>...: a server with these devices
  export PULSE_SERVER="unix:$work/pulse.sock"
  local modules=(-L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse.sock")
  local m
  for m in "$@"; do modules+=(-L "$m"); done
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no --log-target=stderr \
    --log-level=error "${modules[@]}" 2>"$work/pulse.log" &
  track $!
  wait_for 100 timeout 10 pactl info >/dev/null 2>&1 || fail "PulseAudio did not start"
  session_step "sound server"
}
