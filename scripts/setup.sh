#!/usr/bin/env bash
# Installs every Debian package the build, the app and the tests need. Idempotent.
# `setup.sh --dev` also installs the developer tools (clang and libFuzzer for scripts/fuzz.sh).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# --dev adds the developer tools (scripts/packages/dev-tools.txt); CI leaves them out.
lists=()
for list in "$here"/packages/*.txt; do
  [ "$(basename "$list")" != dev-tools.txt ] || [ "${1:-}" = --dev ] || continue
  lists+=("$list")
done
pkgs=$(cat "${lists[@]}" | sed -e 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
missing=()
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi
# Several setups may run at once on one machine; apt allows one at a time.
if [ -z "${CORVELLA_SETUP_LOCKED:-}" ] && command -v flock >/dev/null; then
  export CORVELLA_SETUP_LOCKED=1
  exec flock /tmp/corvella-setup.lock bash "$0" "$@"
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
