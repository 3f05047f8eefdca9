#!/usr/bin/env bash
# End to end: Corvella installed as the README's install does (`cmake --install` under a prefix), and a
# session whose bus and shell read that prefix's folders. For a prefix the session's XDG_DATA_DIRS names,
# and for ~/.local (the one-user install, read through XDG_DATA_HOME):
#   1. the desktop entry and the bus service name the installed program;
#   2. the search provider, found as GNOME Shell finds it (its keyfile, whose application is installed),
#      called by its bus name with Corvella not running, starts the installed program through the
#      installed bus service and answers; KRunner's runner, found by its entry, answers too;
#   3. scripts/uninstall.sh leaves none of the files the install put there.
set -euo pipefail
build="$1"
root="$2"
fail() { [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2; echo "FAIL: $*" >&2; exit 1; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../session.sh"

use_private_home
export OMP_WAIT_POLICY=PASSIVE
onboarded
start_display
system_dirs="${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"

key() { sed -n "s/^$1=//p" "$2" | head -n1; }  # key <name> <keyfile>
# The first data folder, in the order a session reads them, that holds <file>.
data_file() {  # <path under a data folder>
  local dir
  IFS=: read -ra data_dirs <<<"$XDG_DATA_HOME:$XDG_DATA_DIRS"
  for dir in "${data_dirs[@]}"; do
    [ -f "$dir/$1" ] && { echo "$dir/$1"; return 0; }
  done
  return 1
}
gcall() { gdbus call --session --timeout 120 "$@" 2>&1; }

check_install() {  # <prefix> <what>
  local prefix="$1" what="$2"
  local program="$prefix/bin/corvella"
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    fail "$what: the install failed: $(tail -n 5 "$work/install.log")"
  [ -x "$program" ] || fail "$what: no installed program"
  grep -qx "Exec=$program --autostart" "$prefix/share/dbus-1/services/com.corvella.app.service" ||
    fail "$what: the bus service starts: $(grep Exec "$prefix/share/dbus-1/services/com.corvella.app.service")"
  grep -qx "Exec=$program" "$prefix/share/applications/com.corvella.app.desktop" ||
    fail "$what: the desktop entry starts: $(grep Exec "$prefix/share/applications/com.corvella.app.desktop")"

  start_session_bus
  local bus_daemon="${pids[-1]}"
  ! on_bus || fail "$what: Corvella runs before anything called it"

  # As GNOME Shell: the provider's keyfile, kept only when its application is installed.
  local ini desktop
  ini=$(data_file gnome-shell/search-providers/com.corvella.app.search-provider.ini) ||
    fail "$what: no search provider in the session's data folders"
  [ "$(key Version "$ini")" = 2 ] || fail "$what: the provider is not of version 2"
  desktop=$(data_file "applications/$(key DesktopId "$ini")") || fail "$what: the provider's application is not installed"
  [ "$(key Exec "$desktop")" = "$program" ] || fail "$what: the provider's application runs $(key Exec "$desktop")"
  local name path
  name=$(key BusName "$ini")
  path=$(key ObjectPath "$ini")
  reply=$(gcall --dest "$name" --object-path "$path" --method org.gnome.Shell.SearchProvider2.GetInitialResultSet \
    "['walrus']" 2>&1) || fail "$what: calling the provider by name answered: $reply"
  [ "$reply" = "(@as [],)" ] || fail "$what: the provider answered: $reply"
  local pid
  pid=$(gcall --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" | sed -n 's/^(uint32 \([0-9]*\),)$/\1/p')
  [ -n "$pid" ] || fail "$what: no process owns $name"
  track "$pid"
  [ "$(readlink -f "/proc/$pid/exe")" = "$(readlink -f "$program")" ] ||
    fail "$what: the bus started $(readlink -f "/proc/$pid/exe"), not the installed program"

  # What it answers is Corvella's: a note kept through it is found by the provider.
  reply=$(gcall --dest "$name" --object-path /com/corvella/app --method com.corvella.app.Intents.CaptureNote \
    "'Walrus migration counts'" "'Walrus'") || fail "$what: the capture answered: $reply"
  reply=$(gcall --dest "$name" --object-path "$path" --method org.gnome.Shell.SearchProvider2.GetInitialResultSet \
    "['walrus', 'counts']")
  [[ "$reply" == "(['"*"'],)" ]] || fail "$what: the provider found: $reply"

  # As KRunner: the runner's entry names the service and path it calls.
  local runner
  runner=$(data_file krunner/dbusplugins/com.corvella.app.notes.desktop) || fail "$what: no KRunner runner installed"
  reply=$(gcall --dest "$(key X-Plasma-DBusRunner-Service "$runner")" \
    --object-path "$(key X-Plasma-DBusRunner-Path "$runner")" --method org.kde.krunner1.Match "'walrus'")
  grep -q "'Walrus'" <<<"$reply" || fail "$what: the runner matched: $reply"

  kill "$pid"
  wait_for 300 sh -c "! kill -0 $pid 2>/dev/null" || fail "$what: the installed Corvella did not quit"
  kill "$bus_daemon" && wait "$bus_daemon" || true
  rm -r "$XDG_DATA_HOME/Corvella"  # the next install starts from an empty library
  cp "$prefix/share/corvella/installed-files.txt" "$work/installed.txt"
  grep -qx "$program" "$work/installed.txt" || fail "$what: the install's list does not hold the program"
  bash "$root/scripts/uninstall.sh" "$prefix" >"$work/uninstall.log" 2>&1 ||
    fail "$what: the uninstall failed: $(cat "$work/uninstall.log")"
  # Other programs keep files there too (a calendar the session started): only the install's must go.
  left=$(while IFS= read -r file; do [ ! -e "$file" ] || echo "$file"; done <"$work/installed.txt")
  [ -z "$left" ] || fail "$what: the uninstall left: $left"
  echo "ok: $what: the installed files name the installed program, which the bus starts for the shells; uninstalled"
}

export XDG_DATA_DIRS="$work/opt/share:$system_dirs"
check_install "$work/opt" "a prefix in XDG_DATA_DIRS"
export XDG_DATA_DIRS="$system_dirs"
check_install "$HOME/.local" "~/.local for one user"
