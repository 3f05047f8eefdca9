#!/usr/bin/env bash
# Sets up the machine, builds, and starts Corvella (arguments are passed to the app).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVELLA_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" --target corvella
exec "$build/Corvella/corvella" "$@"
