#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test (unit and end-to-end).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVELLA_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
t0=$(date +%s)
bash "$root/scripts/build.sh"
t1=$(date +%s)
cd "$build"
jobs=$(nproc)
status=0
ctest -j "$jobs" --output-on-failure --timeout 600 --repeat until-pass:2 "$@" || status=$?
t2=$(date +%s)
echo "build: $((t1 - t0)) s, tests: $((t2 - t1)) s"
exit $status
