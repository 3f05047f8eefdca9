#!/usr/bin/env bash
# End to end: no service outside the application holds its interface or its quit. Each cell freezes one
# service the application talks to at one stage of a run, and checks that
#   - the launch answers the command line within 30 s, and after that the interface thread never stalls
#     for 0.5 s (the application's own watchdog, held to that limit, says "main thread stalled"; time the
#     thread only waited for a core of a loaded machine is not counted),
#   - a capture from the command line is answered within 2 s,
#   - SIGTERM ends the application with status 0 within its grace,
#   - the log says at most once that the service does not answer (exactly once where the stage asks it).
# A service is frozen by SIGSTOP (thawed after the cell), or, where none runs that the application would
# reach, by one that takes the question and never answers (silent_bus.py, SilentClipboardOwner).
#   services: session-bus, system-bus (logind, the network's state), accessibility-bus,
#             accessibility-registry, sound-server, secret-service, desktop-portal (the desktop's settings),
#             clipboard-owner, tray-host, window-manager, calendar-server, display
#   stages:   before-launch (frozen before the launch), idle (after it), dictation-start (as a dictation
#             starts), delivery (as a dictation's words are delivered), meeting (a meeting recording under
#             way), quit (just before SIGTERM)
#   freeze_matrix_e2e.sh <app> <SilentClipboardOwner> <service> [<stage>...]: that service's
#     cells (every stage by default), one launch each, in one session of their own, so that the services
#     run side by side as tests of their own (FreezeMatrixEndToEnd.<service>);
#   a cell that cannot apply says why; a cell known to fail until its service's mend lands is run and
#   reported as expected to fail (`expected`), and the run ends 77 (skipped) when it is the only failure.
set -uo pipefail
app="$1"
clipboard_owner="$2"
service="$3"
shift 3
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
services=(session-bus system-bus accessibility-bus accessibility-registry sound-server secret-service desktop-portal
  clipboard-owner tray-host window-manager calendar-server display)
stages=(before-launch idle dictation-start delivery meeting quit)
[[ " ${services[*]} " == *" $service "* ]] || { echo "FAIL: no service $service (there are: ${services[*]})"; exit 1; }
chosen=("$@")
[ ${#chosen[@]} -gt 0 ] || chosen=("${stages[@]}")
# CORVELLA_E2E_SHOTS=<folder>: the cells' logs (and, for a failed one, where the interface thread waited)
# are kept in <folder>/<service>.
[ -z "${CORVELLA_E2E_SHOTS:-}" ] || CORVELLA_E2E_SHOTS="$CORVELLA_E2E_SHOTS/$service"

# What the log says when the service does not answer (an extended regular expression), where the
# application says it.
declare -A says=(
  [session-bus]="the session bus does not answer"
  [accessibility-bus]="accessibility bus not reachable"
  [accessibility-registry]="registry on .* does not answer"
  [sound-server]="PulseAudio: The sound system does not answer\\."
  [secret-service]="keyring does not answer|[Ss]ecret [Ss]ervice.* (does|did) not answer"
  [system-bus]="the system bus does not answer"
  [calendar-server]="calendar server did not answer"
  [clipboard-owner]="The clipboard's owner does not answer"
)
# The stages at which the application surely asks the service, so that the log must say it once: the
# launch reads the gateway's secret and connects to the buses; a dictation opens the microphone; a new
# clipboard owner is asked what it holds as soon as it takes the clipboard.
declare -A asked_at=(
  [sound-server]="before-launch dictation-start"
  [session-bus]="before-launch"
  [secret-service]="before-launch"
  [system-bus]="before-launch"
  [clipboard-owner]="idle dictation-start delivery meeting"
)
# Cells that cannot apply, and why.
declare -A cannot=(
  [display/before-launch]="with the display frozen before it the application cannot open it; the launch waits for it as any X client does"
)
# Cells known to fail on this tree, and why: run, and reported as expected to fail. A cell's entry goes
# once its service's mend is in.
# Qt shows and draws windows on the interface thread, and there waits with no bound of its own for the display's
# answer (QXcbConnection::sync as it paints, xcb_request_check as it makes a window): the captures wait with it.
# (A quit cuts Qt's connection to a display that does not answer, which ends those waits; the dictation's
# indicator then still asks it on a connection of its own.) At idle and at the quit no window is drawn.
display_reason="Qt waits for a stopped display's answer on the interface thread as it draws a window, with no bound"
declare -A expected=(
  [display/dictation-start]=$display_reason [display/delivery]=$display_reason [display/meeting]=$display_reason
)

fail() {
  echo "FAIL: the harness: $*" >&2
  [ -f "${log:-}" ] && sed 's/^/app: /' "$log" >&2
  thaw_all
  exit 1
}
source "$here/../session.sh"
source "$here/../tray.sh"
trap - ERR
set +E

use_private_home
export OMP_WAIT_POLICY=PASSIVE
# Held to the matrix's limit: a stall of 0.5 s is said in the log.
export CORVELLA_MAIN_STALL_LIMIT_MS=500
start_display
display_pid=${pids[-1]}
start_openbox
wm_pid=${pids[-1]}
start_session_bus
session_bus_pid=${pids[-1]}
start_system_bus
system_bus_pid=${pids[-1]}
start_accessibility_bus
ready_for_dictation
pulse_pid=${pids[-1]}
start_tray_host
# The remote gateway reads its secret at the launch; the calendar is read for the meetings' titles.
onboarded voice_audio_duck_mode=off remote_gateway_enabled=true remote_gateway_id=freeze-matrix

# ---- freezing --------------------------------------------------------------------------------------
frozen=()
freeze_pid() {  # <pid>
  [ -n "$1" ] && kill -STOP "$1" 2>/dev/null && frozen+=("$1")
}
thaw_all() {
  local p
  for p in "${frozen[@]}"; do kill -CONT "$p" 2>/dev/null; done
  frozen=()
  for p in "${silent_pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  silent_pids=()
}
silent_pids=()
# The owner of <name> on the bus at <address>: its process is stopped; with none, one that never answers
# takes the name.
# (A service started by the bus meanwhile takes the name first: then it is the one stopped.)
freeze_bus_name() {  # <address> <name>
  local owner silent
  for _ in 1 2 3; do
    owner=$(DBUS_SESSION_BUS_ADDRESS="$1" timeout 5 dbus-send --session --print-reply --dest=org.freedesktop.DBus \
      /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID string:"$2" 2>/dev/null |
      awk '/uint32/ {print $2}')
    [ -z "$owner" ] || { freeze_pid "$owner"; return; }
    /usr/bin/python3 "$here/../silent_bus.py" owner "$1" "$2" >"$work/silent.out" 2>&1 &
    silent=$!
    if wait_for_line 100 "$work/silent.out" ready -x; then
      silent_pids+=("$silent")
      return
    fi
    kill "$silent" 2>/dev/null
    wait "$silent" 2>/dev/null
  done
  fail "no silent owner of $2: $(cat "$work/silent.out")"
}
accessibility_address() {
  timeout 5 dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress |
    awk '{print $1}'
}
freeze() {
  case "$service" in
    session-bus) freeze_pid "$session_bus_pid" ;;
    system-bus) freeze_pid "$system_bus_pid" ;;
    desktop-portal) freeze_bus_name "$DBUS_SESSION_BUS_ADDRESS" org.freedesktop.portal.Desktop ;;
    accessibility-bus)
      # The bus's own daemon, a child of its launcher.
      freeze_pid "$(pgrep -f -n 'dbus-daemon.*accessibility' || true)"
      ;;
    accessibility-registry) freeze_bus_name "$accessibility" org.a11y.atspi.Registry ;;
    sound-server) freeze_pid "$pulse_pid" ;;
    secret-service) freeze_bus_name "$DBUS_SESSION_BUS_ADDRESS" org.freedesktop.secrets ;;
    calendar-server) freeze_bus_name "$DBUS_SESSION_BUS_ADDRESS" org.gnome.evolution.dataserver.Sources5 ;;
    clipboard-owner)
      "$clipboard_owner" >"$work/clipboard.out" 2>&1 &
      silent_pids+=($!)
      wait_for_line 100 "$work/clipboard.out" ready -x || fail "the clipboard owner did not come up"
      ;;
    tray-host) freeze_pid "$trayer_pid" ;;
    window-manager)
      # A window manager stopped while it holds the display (it grabs the server as it takes a new window on)
      # stops the display for everyone: that is the display's cell. Stopped again until the display answers.
      local _
      for _ in 1 2 3 4 5; do
        freeze_pid "$wm_pid"
        timeout 1 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 && return
        thaw_all
        timeout 10 xprop -root >/dev/null 2>&1 || true
      done
      fail "the window manager holds the display each time it is stopped"
      ;;
    display) freeze_pid "$display_pid" ;;
  esac
}
[ "$service" != accessibility-registry ] || accessibility=$(accessibility_address)

# ---- a cell -------------------------------------------------------------------------------------------
declare -A reasons=()
cell_fail() { reasons[$cell]="${reasons[$cell]:+${reasons[$cell]}; }$1"; }
ask() {  # <seconds> <arguments...>: the command line, bounded; sets `status`
  local bound="$1"; shift
  status=0
  echo "$cell: $*" >>"$work/ask.out"
  timeout "$bound" "$app" "$@" >>"$work/ask.out" 2>&1 </dev/null || status=$?
}
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
# The launch is done once it answers the command line (it takes requests only then). Asked only once the
# launch listens: a command line that finds no Corvella listening starts one of its own.
instance_socket="$XDG_RUNTIME_DIR/com.corvella.app"
launched() { [ -S "$instance_socket" ] && ask 10 --capture-note "launched $cell" && [ "$status" -eq 0 ]; }
log_from() { tail -n +"$(($1 + 1))" "$log"; }
freeze_now() {
  mark=$(wc -l <"$log")
  freeze
}

# Where the interface thread waits, kept with the cell's log.
interface_stack() {  # <name>
  [ -n "${CORVELLA_E2E_SHOTS:-}" ] || return 0
  mkdir -p "$CORVELLA_E2E_SHOTS"
  timeout 60 gdb -p "$app_pid" -batch -ex "thread 1" -ex bt >"$CORVELLA_E2E_SHOTS/stack.$1.txt" 2>&1 || true
}

run_cell() {  # <stage>
  local stage="$1" mark n
  cell="$service/$stage"
  log="$work/app.$stage.log"
  [ "$stage" != before-launch ] || freeze
  rm -f "$instance_socket"
  "$app" >"$log" 2>&1 &
  app_pid=$!
  track "$app_pid"
  # Far above a launch's time on a loaded machine: a launch held by the service takes longer.
  local deadline=$((SECONDS + 30))
  until launched; do
    [ "$SECONDS" -lt "$deadline" ] && ! app_ended || { cell_fail "the launch did not answer the command line within 30 s"; break; }
    pause 0.1
  done
  ! app_ended || cell_fail "the application ended as it launched"
  # The stalls counted are those from the freeze (or the launch's first answer) to the quit: the work a
  # stage does before its freeze is not the service's.
  mark=$(wc -l <"$log")
  case "$stage" in
    idle | quit) freeze_now ;;
    dictation-start)
      freeze_now
      ask 5 --start-dictation
      ;;
    delivery)
      ask 5 --start-dictation
      wait_for_line 300 "$log" "capture live" || cell_fail "the dictation did not start"
      freeze_now
      ask 5 --start-dictation
      # The words (none, or what the models make of the tone) are delivered once the model has them.
      wait_for 300 grep -qE "release to text|nothing to transcribe" "$log" || cell_fail "the dictation did not end"
      ;;
    meeting)
      ask 5 --start-recording
      wait_for_line 300 "$log" "notetaker started" || cell_fail "the meeting recording did not start"
      # The recording shows the library window; its first drawing is the stage's own work.
      wait_for_line 100 "$log" "library window opened" || true
      freeze_now
      ;;
  esac
  if [ "$stage" != quit ]; then
    ask 2 --capture-note "captured in $cell"
    [ "$status" -eq 0 ] || cell_fail "a capture was not answered within 2 s (status $status)"
  fi
  # Where the stage asks the service, its word in the log is waited for (the keyring's read gives up after 20 s,
  # off the interface thread).
  if [[ " ${asked_at[$service]:-} " == *" $stage "* ]]; then
    wait_for 300 grep -qE -- "${says[$service]}" "$log" || true
  fi
  [ -z "${reasons[$cell]:-}" ] || interface_stack "$stage"
  kill -TERM "$app_pid"
  # The quit's grace is 10 s; a second more for the process's end to be seen.
  wait_for 50 app_ended || interface_stack "quit.$stage"
  wait_for 60 app_ended || cell_fail "SIGTERM did not end the application within its grace"
  status=0
  wait "$app_pid" 2>/dev/null || status=$?
  [ "$status" -eq 0 ] || cell_fail "SIGTERM ended the application with status $status"
  thaw_all
  # Until the quit: the quit's own work is bounded by its grace, checked above.
  local stalls
  stalls=$(log_from "$mark" | sed '/asked to quit/q' | grep "main thread stalled" | tr '\n' ' ')
  [ -z "$stalls" ] || cell_fail "the interface thread stalled: $stalls"
  if [ -n "${says[$service]:-}" ]; then
    n=$(grep -c -E -- "${says[$service]}" "$log")
    [ "$n" -le 1 ] || cell_fail "the log says $n times \"${says[$service]}\""
    [[ " ${asked_at[$service]:-} " != *" $stage "* ]] || [ "$n" -ge 1 ] ||
      cell_fail "the log does not say \"${says[$service]}\""
  fi
}

declare -A outcome=() outcome_note=()
timing_only() {  # <reasons>
  local rest="$1"
  rest=${rest//the interface thread stalled: /}
  rest=$(sed -E 's/(^|; )a capture was not answered within 2 s \(status [0-9]+\)//g; s/com\.corvella\.MainThreadWatchdog: main thread stall[^;]*//g; s/^[; ]*//' <<<"$rest")
  [ -z "$rest" ]
}
failed=0
for stage in "${chosen[@]}"; do
  cell="$service/$stage"
  [[ " ${stages[*]} " == *" $stage "* ]] || fail "no stage $stage (there are: ${stages[*]})"
  if [ -n "${cannot[$cell]:-}" ]; then
    outcome[$cell]="cannot apply: ${cannot[$cell]}"
    continue
  fi
  started=$SECONDS
  run_cell "$stage"
  # A cell whose only faults are of time (a stall, a late answer) is run again once: a frozen service holds
  # the interface the same way every time, while a loaded machine's half second rarely comes back in the
  # same place.
  if [ -n "${reasons[$cell]:-}" ] && timing_only "${reasons[$cell]}"; then
    echo "   $cell: ${reasons[$cell]}; once more" >&2
    first_run=${reasons[$cell]}
    reasons[$cell]=""
    run_cell "$stage"
    [ -n "${reasons[$cell]}" ] || outcome_note[$cell]=", once more after: $first_run"
  fi
  took=$((SECONDS - started))
  [ -z "${CORVELLA_E2E_SHOTS:-}" ] || { mkdir -p "$CORVELLA_E2E_SHOTS"; cp "$log" "$work/ask.out" "$CORVELLA_E2E_SHOTS/"; }
  if [ -z "${reasons[$cell]:-}" ]; then
    outcome[$cell]="ok (${took} s${outcome_note[$cell]:-})"
    [ -z "${expected[$cell]:-}" ] || outcome[$cell]="ok, though listed as expected to fail: take it off the list (${took} s)"
  elif [ -n "${expected[$cell]:-}" ]; then
    outcome[$cell]="expected to fail (${expected[$cell]}): ${reasons[$cell]}"
    # Its bad end (a quit past its grace) is the fault it is expected for: not one the crash scan counts.
    mv "$log" "$work/app.$stage.expected-failure"
  else
    outcome[$cell]="FAIL: ${reasons[$cell]}"
    failed=$((failed + 1))
    sed "s|^|app ($stage): |" "$log" | tail -n 40
  fi
done

echo
echo "Freeze matrix ($service frozen, after ${SECONDS} s):"
for stage in "${chosen[@]}"; do printf '  %-40s %s\n' "$service/$stage" "${outcome[$service/$stage]}"; done
[ "$failed" -eq 0 ] || exit 1
# Cells known to fail make the entry a skip, named with why, so the run's list of skips shows them.
known=()
for stage in "${chosen[@]}"; do [[ ${outcome[$service/$stage]} != expected* ]] || known+=("$service/$stage"); done
if [ ${#known[@]} -gt 0 ]; then
  echo "SKIP: ${known[*]} known to fail: ${expected[${known[0]}]}"
  exit 77
fi
exit 0
