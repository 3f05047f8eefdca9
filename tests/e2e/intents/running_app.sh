# Sourced by the scripts that hand actions to a running Corvella from a second launch's command line and
# stop (SIGSTOP) or end it meanwhile: the session (a private home, a display, a session bus, setup
# finished) and the steps they share. The sourcing script sets `app` (the program); fail lets a stopped
# Corvella go on, so that the session's end can end it.
fail() {
  [ -n "${app_pid:-}" ] && kill -CONT "$app_pid" 2>/dev/null
  echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2; exit 1
}
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../session.sh"

use_private_home
export OMP_WAIT_POLICY=PASSIVE
onboarded
start_display
start_session_bus

# Starts Corvella, back once it serves: until then a launch would start another Corvella apart, and the
# one stopped later might not be it. Sets `app_pid`.
launch() {
  start_logged "$work/app.log" "$app"
  app_pid=$started
  wait_for 300 on_bus || fail "the application did not take its name on the session bus"
}
# run <name> <arguments...>: the launch, bounded; sets `status` and the files $work/<name>.out and .err.
run() {
  local name="$1"; shift
  status=0
  timeout 60 "$app" "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null || status=$?
  [ "$status" -ne 124 ] || fail "$name did not return within 60 s"
}
notes_holding() { grep -rl -- "$1" "$XDG_DATA_HOME/Corvella/Notes" 2>/dev/null | grep -c note.json || true; }
at_least_one() { [ "$("$1" "$2")" -ge 1 ]; }  # <count function> <text>
is_stopped() { [ "$(awk '{ print $3 }' "/proc/$app_pid/stat")" = T ]; }
