#!/usr/bin/env bash
# End to end, the harness's tray host (tray.sh): a trayer that dies before its window is up is started
# again (on a busy machine one did, and the test using it failed), and one that never comes up fails the
# start after three tries, each seen dead at once rather than waited for.
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/../session.sh"
. "$(dirname "$0")/../tray.sh"
use_private_home
start_display

# A trayer that dies at once for its first $work/dies starts, and is the real one after.
real=$(command -v trayer) || fail "no trayer installed"
mkdir -p "$work/bin"
cat >"$work/bin/trayer" <<EOF
#!/bin/sh
n=\$(cat "$work/starts" 2>/dev/null || echo 0)
echo \$((n + 1)) >"$work/starts"
[ "\$n" -ge "\$(cat "$work/dies")" ] || exit 1
exec "$real" "\$@"
EOF
chmod +x "$work/bin/trayer"
export PATH="$work/bin:$PATH"

# 1. Dead before its window was up: started again.
echo 1 >"$work/dies"
start_tray_host 2>"$work/start.err" || fail "the tray host did not start: $(cat "$work/start.err")"
[ "$(cat "$work/starts")" -eq 2 ] || fail "trayer was started $(cat "$work/starts") time(s), not twice"
xdotool search --class trayer >/dev/null || fail "no tray host window"
grep -q "try 1 of 3" "$work/start.err" || fail "the first trayer's end was not told"
echo "ok: a trayer that dies before its window is up is started again"
kill "$trayer_pid"

# 2. Never up: the start fails after three tries, without waiting for the dead ones.
rm -f "$work/starts"
echo 9 >"$work/dies"
SECONDS=0
status=0
(start_tray_host) 2>"$work/start.err" || status=$?
[ "$status" -ne 0 ] && grep -q "trayer did not start" "$work/start.err" || fail "a tray host that never came up was taken as started"
[ "$(cat "$work/starts")" -eq 3 ] || fail "trayer was started $(cat "$work/starts") time(s), not three"
[ "$SECONDS" -lt 20 ] || fail "the start waited $SECONDS s for trayers that were gone"
echo "ok: a trayer that never comes up fails the start after three tries"
