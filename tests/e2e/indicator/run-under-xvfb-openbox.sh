#!/usr/bin/env bash
# Runs one test program on a private, wide Xvfb display managed by openbox (which honours the
# focus rules the indicator relies on).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export CORVELLA_XVFB_SCREEN=2560x800 CORVELLA_XVFB_WM=openbox QT_QUICK_BACKEND=software
exec bash "$here/../keys/run-under-xvfb.sh" "$@"
