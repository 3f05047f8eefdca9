#!/usr/bin/env bash
# Builds and runs the unit tests under sanitizers, each in its own build folder (never in CI: run it on
# demand and before closing work on code that shares state across threads).
#   scripts/check-sanitizers.sh            AddressSanitizer + UndefinedBehaviorSanitizer, then ThreadSanitizer
#   scripts/check-sanitizers.sh asan|tsan  one of them
#   scripts/check-sanitizers.sh asan|tsan Program...  only those test programs (a cold sanitizer build of
#                                          every test is several CPU-hours)
# CORVELLA_SANITIZER_JOBS (3) compile jobs run at lowered priority: the machine may be shared.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${CORVELLA_SANITIZER_JOBS:-3}"
which="${1:-all}"
shift || true
chosen=("$@")
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# A cache of their own: sanitizer objects are large and would push the normal build's out of the shared one.
export CCACHE_DIR="${CORVELLA_SANITIZER_CCACHE_DIR:-$HOME/.cache/corvella-ccache-sanitizers}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-4G}"
# Instrumented code at -O2 compiles about four times slower than the normal build; the checks do not
# need the optimiser (CORVELLA_SANITIZER_OPT=-O1 for faster test runs).
opt="${CORVELLA_SANITIZER_OPT:--O0}"
# As in CI: QML compiled to bytecode only (the generated C++ of its bindings is not ours to check), no
# AUTOMOC where no file needs it, large unity batches; each can be overridden from the environment.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

# The tests of code that shares state across threads: capture pipeline and spooler, serial executor,
# folder watcher, key tap and monitor, recogniser manager and gate, the search index's preparing pool
# and stop flag, the bus service answering callers on other threads; the translator's pair listing and the
# keyring readers of the server calls, the search folds' worker, the transcription queue's length readers,
# the calendar files read off the main thread, the synced settings' writers, and the views over them.
# (ApertiumE2ETests covers the translator against the real program; it needs the English-Spanish pair.)
tsan_tests=(TessalineDictationCaptureTests CorvellaCaptureTests TessalineUtilsTests PlatformFswatchTests
            CorvellaDictationTests TessalineAsrTests CorvellaLibraryTests CorvellaSearchTests
            CorvellaIntentsBusTests CorvellaServerTests CorvellaNotesTests CorvellaSearchPanelTests
            CorvellaSearchPanelControllerTests CorvellaLibraryWindowViewsTests CorvellaMeetingsTests
            CorvellaMeetingViewsTests PlatformCalendarTests CorvellaTasksTests PlatformCloudTests
            CorvellaShellTests CorvellaSettingsTests)

configure() {  # folder, flags
  local build="$1" flags="$2"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLA_DEBUG_INFO=lines \
    -DCORVELLA_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$opt -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
    -DCORVELLA_QML_AOT="${CORVELLA_QML_AOT:-OFF}" -DCORVELLA_MOC_SCAN="${CORVELLA_MOC_SCAN:-ON}" \
    -DCORVELLA_UNITY_BATCH="${CORVELLA_UNITY_BATCH:-100}" >/dev/null
}

# Runs test programs directly (shuffled), so that a report names the program; answers the failures.
run_programs() {  # build folder, programs...
  local build="$1"; shift
  local failed=0
  for name in "$@"; do
    local exe
    exe=$(find "$build/tests" -type f -name "$name" -perm -u+x | head -1)
    [ -n "$exe" ] || { echo "sanitizers: $name was not built"; failed=1; continue; }
    echo "== $name"
    local status=0
    local suites="${exe%/*}/${name}_suites.cmake"
    if [ -f "$suites" ] && grep -q 'LABELS \[==\[[^]]*e2e' "$suites"; then
      # As under ctest: an end-to-end program's cases share servers and folders (a keyring one locks), so
      # each runs in a process of its own.
      : >"$build/$name.log"
      local filter one
      while read -r filter; do
        one=0
        QT_QPA_PLATFORM=offscreen "$exe" "$filter" --gtest_brief=1 >>"$build/$name.log" 2>&1 || one=$?
        if [ $one != 0 ] && [ $one != 77 ]; then status=$one; fi
      done < <(grep -o -- '--gtest_filter=[^]]*' "$suites")
    else
      QT_QPA_PLATFORM=offscreen "$exe" --gtest_shuffle --gtest_brief=1 >"$build/$name.log" 2>&1 || status=$?
    fi
    # 77: every case skipped here.
    if [ $status != 0 ] && [ $status != 77 ]; then
      echo "   FAILED: see $build/$name.log"; grep -E 'ERROR: (Address|Thread|Undefined)|SUMMARY|runtime error' "$build/$name.log" | head -5
      failed=1
    fi
  done
  return $failed
}

status=0
if [ "$which" = all ] || [ "$which" = asan ]; then
  build="$root/build-asan"
  configure "$build" "-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  if [ ${#chosen[@]} -gt 0 ]; then
    programs="${chosen[*]}"
  else
    # e2e programs need servers and displays of their own; they run under ctest with their label.
    programs=$(cd "$build" && ninja -t targets all | grep -v '^tests/e2e/' |
               sed -nE 's#^tests/.*/([A-Za-z0-9]+Tests): .*#\1#p' |
               grep -vE 'E2E|EndToEnd|Watching' | sort -u)
  fi
  nice -n 10 cmake --build "$build" -j "$jobs" --target $programs
  run_programs "$build" $programs || status=1
fi
if [ "$which" = all ] || [ "$which" = tsan ]; then
  build="$root/build-tsan"
  configure "$build" "-fsanitize=thread -fno-omit-frame-pointer"
  # Tests that start a helper program (a copy by another process) fork with threads running; the child
  # only execs, so the sanitizer lets it go on instead of dying.
  # The longest history: a hand-over through Qt's pool whose first stack is lost matches no suppression.
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:history_size=7:suppressions=$root/scripts/tsan.supp"
  [ ${#chosen[@]} -eq 0 ] || tsan_tests=("${chosen[@]}")
  nice -n 10 cmake --build "$build" -j "$jobs" --target "${tsan_tests[@]}"
  run_programs "$build" "${tsan_tests[@]}" || status=1
fi
exit $status
