#!/usr/bin/env bash
# Configures and builds everything into ./build (or $CORVELLA_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVELLA_BUILD_DIR:-$root/build}"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/corvella-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
# Precompiled headers change __TIME__-free inputs only; let ccache reuse them.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# These build settings are passed on whenever they are set, so CI can change them (see .ci/run):
# CORVELLA_DEBUG_INFO (full, lines, none), CORVELLA_OPT_LEVEL (g, 1, ...), CORVELLA_MOC_SCAN (ON, OFF),
# CORVELLA_UNITY (ON, OFF), CORVELLA_UNITY_BATCH (sources per unity batch), CORVELLA_QML_AOT (ON, OFF).
# One not set now goes back to its default, even in a build folder configured with it before: a folder CI
# (or a check by hand) configured otherwise builds what the README's command builds. The settings given,
# with the values the cache held once this script configured it, are kept beside the cache: CMake runs
# again when either changes, so a folder configured by hand or by an older .ci/run is set right too.
settings=(CORVELLA_DEBUG_INFO CORVELLA_OPT_LEVEL CORVELLA_MOC_SCAN CORVELLA_UNITY CORVELLA_UNITY_BATCH CORVELLA_QML_AOT)
options=()
given=""
for var in "${settings[@]}"; do
  if [ -n "${!var:-}" ]; then
    options+=(-D"$var=${!var}")
    given+="$var=${!var} "
  else
    options+=(-U"$var")
  fi
done
# The settings as the build folder's cache holds them now.
cached() {
  local var
  for var in "${settings[@]}"; do
    printf '%s=%s ' "$var" "$(sed -n "s/^$var:[A-Z]*=//p" "$build/CMakeCache.txt" 2>/dev/null | head -n1)"
  done
}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CORVELLA_BUILD_TYPE:-RelWithDebInfo}" "${options[@]}"
elif [ "$(cat "$build/corvella-options.txt" 2>/dev/null)" != "given: $given; cached: $(cached)" ]; then
  cmake "$build" "${options[@]}" >/dev/null
fi
echo "given: $given; cached: $(cached)" >"$build/corvella-options.txt"
# Bare names are targets: `build.sh -j4 corvella CorvellaNotesTests`.
args=()
targets=()
prev=""
native=0
for a in "$@"; do
  [ "$a" != "--" ] || native=1
  if [[ $native == 1 || "$a" == -* || "$prev" =~ ^(-j|--parallel|--target|-t|--config)$ ]]; then
    args+=("$a")
  else
    targets+=("$a")
  fi
  prev="$a"
done
[ ${#targets[@]} -eq 0 ] || args=(--target "${targets[@]}" "${args[@]}")
cmake --build "$build" "${args[@]}"
