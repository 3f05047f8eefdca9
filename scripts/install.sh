#!/usr/bin/env bash
# Sets up the machine, builds Corvella and installs it under PREFIX (~/.local when none is given: for
# this user alone). The desktop entry, the GNOME Shell search provider, the KRunner runner and the bus
# service that starts Corvella for them all name PREFIX/bin/corvella. scripts/uninstall.sh PREFIX undoes it.
# Usage: install.sh [PREFIX]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVELLA_BUILD_DIR:-$root/build}"
prefix="${1:-$HOME/.local}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" corvella corvella-pdf corvella_ml_torch
cmake --install "$build" --prefix "$prefix"
case ":${XDG_DATA_DIRS:-/usr/local/share:/usr/share}:${XDG_DATA_HOME:-$HOME/.local/share}:" in
  *":$prefix/share:"*) ;;
  *) echo "Add $prefix/share to XDG_DATA_DIRS in your session (and log in again) for the desktop to find Corvella there." ;;
esac
