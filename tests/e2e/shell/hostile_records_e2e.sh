#!/usr/bin/env bash
# End to end: other programs left hostile entries in the notes folder (a FIFO and links to /dev/zero, to
# a note outside the library and to a folder outside it in place of note files and note folders). The
# application starts over them and answers a second launch; a FIFO that appears while it runs holds
# nothing back (a note captured afterwards is on disk); the browser bridge starts over them and ends at
# the end of its input; nothing outside the library changes.
set -euo pipefail
app="$1"
work="$(mktemp -d)"
pids=()
. "$(dirname "$0")/../crash-watch.sh"
cleanup() {
  local status=$?
  # KILL: a process stuck in open() on a FIFO never gets to handle TERM.
  for pid in "${pids[@]}"; do ! still_ours "$pid" || kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  crash_scan "$work" || status=1
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2; exit 1; }
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Corvella" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY DISPLAY
printf '[General]\nhas_completed_onboarding=true\n' >"$XDG_CONFIG_HOME/Corvella/com.corvella.app.conf"

notes="$XDG_DATA_HOME/Corvella/Notes"
note() {  # note <id> <title>: the text of a valid note
  printf '{"id": "%s", "kind": "memo", "title": "%s", "body": "", "createdAt": "2026-01-05T10:00:00Z",' "$1" "$2"
  printf ' "updatedAt": "2026-01-05T10:00:00Z", "captureState": "filed"}\n'
}
outside="$work/outside"
mkdir -p "$outside/folder"
note 31111111-2222-3333-4444-555555555555 "outside" >"$outside/note.json"
note 51111111-2222-3333-4444-555555555555 "outside folder" >"$outside/folder/note.json"
chmod 644 "$outside/note.json" "$outside/folder/note.json"
snapshot() { (cd "$outside" && find . -printf '%p %m %s\n' | sort && cat note.json folder/note.json); }
before="$(snapshot)"

mkdir -p "$notes/11111111-2222-3333-4444-555555555555" "$notes/21111111-2222-3333-4444-555555555555" \
  "$notes/31111111-2222-3333-4444-555555555555"
mkfifo "$notes/11111111-2222-3333-4444-555555555555/note.json"
ln -s /dev/zero "$notes/21111111-2222-3333-4444-555555555555/note.json"
ln -s "$outside/note.json" "$notes/31111111-2222-3333-4444-555555555555/note.json"
ln -s "$outside/folder" "$notes/51111111-2222-3333-4444-555555555555"

# 1. The application starts over them and answers a second launch.
"$app" >"$work/app.log" 2>&1 &
app_pid=$!
track "$app_pid"
wait_for 300 grep -q "model warm-ups let go" "$work/app.log" || fail "the application did not finish its launch"
# The notes are read in the background, which on a busy machine can end after the launch's warm-ups let go.
wait_for 300 grep -q "11111111-2222-3333-4444-555555555555/note.json: not a regular file" "$work/app.log" ||
  fail "the FIFO was not passed over"
status=0; timeout 20 "$app" >"$work/second.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "a second launch exited with $status: $(cat "$work/second.log")"
wait_for 50 grep -q "another launch asked to reopen" "$work/app.log" || fail "the first instance did not answer"
echo "ok: the application starts over a FIFO and outward links in the notes folder and answers a second launch"

# 2. A FIFO appears while it runs; a note captured afterwards still reaches the disk.
mkdir -p "$notes/41111111-2222-3333-4444-555555555555"
mkfifo "$notes/41111111-2222-3333-4444-555555555555/note.json"
wait_for 50 grep -q "41111111-2222-3333-4444-555555555555/note.json: not a regular file" "$work/app.log" ||
  fail "the new FIFO was not passed over"
status=0; timeout 20 "$app" --capture-note "captured after the fifo" >"$work/capture.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the capture exited with $status: $(cat "$work/capture.log")"
captured() {  # regular files only: grep would block on a FIFO
  local f
  for f in "$notes"/*/note.json; do
    [ -f "$f" ] && [ ! -L "$f" ] && grep -q "captured after the fifo" "$f" && return 0
  done
  return 1
}
wait_for 100 captured || fail "the note captured after the FIFO appeared is not on disk"
kill -TERM "$app_pid"
status=0; wait "$app_pid" || status=$?; crash_status "$status" "the application"
[ "$status" -eq 0 ] || fail "SIGTERM ended the application with status $status"
echo "ok: a FIFO appearing while the application runs holds back no write"

# 3. The browser bridge starts over them and ends with its input.
status=0
timeout 20 "$app" chrome-extension://cfkmbgpnlhdabjeoiaafgjnmpkehnjoi/ </dev/null >"$work/bridge.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the bridge exited with $status: $(cat "$work/bridge.log")"
echo "ok: the browser bridge starts over them and ends with its input"

[ "$(snapshot)" = "$before" ] || fail "a file outside the library changed"
echo "ok: nothing outside the library changed"
