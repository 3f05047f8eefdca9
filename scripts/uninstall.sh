#!/usr/bin/env bash
# Removes what scripts/install.sh (or `cmake --install`) put under PREFIX (~/.local when none is given),
# as the install listed it in PREFIX/share/corvella/installed-files.txt; nothing outside PREFIX.
# Usage: uninstall.sh [PREFIX]
set -euo pipefail
prefix="${1:-$HOME/.local}"
prefix="$(cd "$prefix" && pwd)"
real="$(cd "$prefix" && pwd -P)"
list="$prefix/share/corvella/installed-files.txt"
[ -f "$list" ] || { echo "No Corvella is installed under $prefix (no $list)." >&2; exit 1; }
while IFS= read -r file; do
  case "$file" in
    "$prefix"/* | "$real"/*) rm -f -- "$file" ;;
    *) echo "left alone, not under $prefix: $file" >&2 ;;
  esac
done <"$list"
# The folders that only Corvella's files were in.
for folder in share/corvella lib/corvella libexec/corvella; do
  rmdir --ignore-fail-on-non-empty -- "$prefix/$folder" 2>/dev/null || true
done
echo "Removed Corvella from $prefix."
