#!/usr/bin/env bash
# scripts/build.sh against build folders configured every way one is met: by itself, by hand, by an older
# .ci/run. A setting the environment does not give is back at its default after the script ran, whoever
# configured the folder; CMake runs again only when something changed. The script's cmake is the real one
# given a project of no sources in place of the application's (options-project).
set -euo pipefail
root="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

real_cmake="$(command -v cmake)"
mkdir "$work/bin"
cat >"$work/bin/cmake" <<STUB
#!/usr/bin/env bash
args=()
for a in "\$@"; do [ "\$a" = "$root" ] && a="$here/options-project"; args+=("\$a"); done
[ "\${1:-}" = --build ] || echo "configure \${args[*]}" >>"$work/configured.log"
exec "$real_cmake" "\${args[@]}"
STUB
chmod +x "$work/bin/cmake"
export PATH="$work/bin:$PATH"
build="$work/build"
for var in CORVELLA_DEBUG_INFO CORVELLA_OPT_LEVEL CORVELLA_MOC_SCAN CORVELLA_UNITY CORVELLA_UNITY_BATCH CORVELLA_QML_AOT; do
  unset "$var"
done

batch() { sed -n 's/^CORVELLA_UNITY_BATCH:[A-Z]*=//p' "$build/CMakeCache.txt"; }
run_build() {  # run_build [VAR=value...]: scripts/build.sh with these settings; sets `configured`
  rm -f "$work/configured.log"
  env "$@" CORVELLA_BUILD_DIR="$build" bash "$root/scripts/build.sh" >"$work/build.log" 2>&1 ||
    fail "build.sh failed: $(cat "$work/build.log")"
  configured=$([ -f "$work/configured.log" ] && echo yes || echo no)
}
by_hand() {  # by_hand <cmake arguments...>: the folder configured without the script
  "$real_cmake" "$@" >/dev/null || fail "cmake $* failed"
}

# Each case: how the folder was left, then the script run without settings.
check_case() {  # <what> <setup function>
  rm -rf "$build"
  "$2"
  run_build
  [ "$configured" = yes ] || fail "$1: CMake did not run again"
  [ "$(batch)" = 6 ] || fail "$1: CORVELLA_UNITY_BATCH is $(batch), not its default"
  run_build
  [ "$configured" = no ] || fail "$1: CMake ran again with nothing changed"
  echo "ok: $1"
}
by_hand_only() { by_hand -S "$here/options-project" -B "$build" -G Ninja -DCORVELLA_UNITY_BATCH=100; }
older_ci() {  # an older .ci/run: the setting given to cmake, and the settings file of an older script
  by_hand_only
  echo "" >"$build/corvella-options.txt"
}
after_the_script() {
  run_build
  by_hand "$build" -DCORVELLA_UNITY_BATCH=100
}
given_before() { run_build CORVELLA_UNITY_BATCH=100; [ "$(batch)" = 100 ] || fail "the given batch was not set"; }
check_case "a folder configured by hand" by_hand_only
check_case "a folder an older .ci/run configured" older_ci
check_case "a folder reconfigured by hand after the script" after_the_script
check_case "a folder the script configured with a setting given then" given_before

# A setting given again is kept, and CMake does not run for it again.
run_build CORVELLA_UNITY_BATCH=100
[ "$configured" = yes ] && [ "$(batch)" = 100 ] || fail "a given setting was not set"
run_build CORVELLA_UNITY_BATCH=100
[ "$configured" = no ] || fail "CMake ran again for the same setting"
echo "ok: a given setting is kept, and set once"
