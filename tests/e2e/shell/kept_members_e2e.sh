#!/usr/bin/env bash
# End to end: in a library in a synced folder, a note another program wrote, with members the
# application does not know, a role it has no name for and numbers a parse would round, plus two sync
# tools' conflict copies beside it (one of them damaged). The application starts, folds the readable copy
# in (its body, which no merge can place, as a note beside) and sets it aside, leaves the damaged one where it is, and its own save at launch (the link's
# details) keeps every other member as it was written, the one inside the note's source too.
set -euo pipefail
app="$1"
fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/../session.sh"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Corvella" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY DISPLAY
# The library lives in a folder a sync tool keeps.
synced="$work/Nextcloud"
printf '[General]\nhas_completed_onboarding=true\nnotes_location=iCloud\nnotes_icloud_container=%s\n' "$synced" \
  >"$XDG_CONFIG_HOME/Corvella/com.corvella.app.conf"

id=61111111-2222-3333-4444-555555555555
folder="$synced/Corvella/Notes/$id"
mkdir -p "$folder"
# A link on a closed local port: the link's details are saved at launch without reaching the network.
cat >"$folder/note.json" <<JSON
{"id": "$id", "kind": "memo", "title": "Link", "body": "", "createdAt": "2026-01-05T10:00:00Z",
 "updatedAt": "2026-01-05T10:00:00Z", "captureState": "inbox", "tags": ["work", "caf\u00e9"], "role": "project",
 "x-other": {"n": 12345678901234567891, "f": 1.10},
 "source": {"kind": "browser", "capturedAt": "2026-01-05T10:00:00Z", "url": "http://127.0.0.1:9/page",
            "x-source": [1.10, "caf\u00e9"]}}
JSON
cat >"$folder/note.sync-conflict-20260105-110000-ABCDEFG.json" <<JSON
{"id": "$id", "kind": "memo", "title": "Link", "body": "typed on the laptop", "createdAt": "2026-01-05T10:00:00Z",
 "updatedAt": "2026-01-05T11:00:00Z", "captureState": "inbox", "starred": true}
JSON
damaged="$folder/note (conflicted copy 2026-01-05 120000).json"
printf '{"id": ' >"$damaged"

"$app" >"$work/app.log" 2>&1 &
track $!
wait_for 300 grep -q "model warm-ups let go" "$work/app.log" || fail "the application did not finish its launch"
wait_for 100 grep -q '"link" :' "$folder/note.json" || fail "the link's details were not saved"

note="$(cat "$folder/note.json")"
for member in '"tags" : ["work", "caf\u00e9"]' '"role" : "project"' '"x-other" : {"n": 12345678901234567891, "f": 1.10}' \
  '"x-source" : [1.10, "caf\u00e9"]'; do
  grep -qF "$member" <<<"$note" || fail "the save lost $member: $note"
done
# Nothing tells which version the copy's body grew from: the note keeps its own, the copy's is a note beside it.
grep -qF '"body" : ""' <<<"$note" || fail "the note's own body was replaced by the conflict copy's: $note"
grep -lF '"body" : "typed on the laptop"' "$synced"/Corvella/Notes/*/note.json | grep -qv "/$id/" ||
  fail "the conflict copy's body is in no note beside it"
grep -qF '"starred" : true' <<<"$note" || fail "the conflict copy's star is not in the note: $note"
[ -f "$folder/Merged conflict copies/note.sync-conflict-20260105-110000-ABCDEFG.json" ] ||
  fail "the folded copy was not set aside"
[ "$(cat "$damaged")" = '{"id": ' ] || fail "the damaged copy was touched"
if ls "$folder" | grep -q "changed elsewhere"; then fail "the application's own fold was kept aside as an outside edit"; fi
echo "ok: other programs' members survive the launch's save; conflict copies are folded in and set aside"
