#!/usr/bin/env bash
# Installs what is missing, builds Velquist twice (plain, and with AddressSanitizer
# and UndefinedBehaviorSanitizer; warnings are errors in both) and runs every
# test on both builds, builds the program as packagers do and checks its Debian
# package (scripts/build_variants.sh), then fuzzes the file readers for a bounded
# time (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")"
# Each stage's time, printed when the next begins: where a run's time goes.
stage() {
  [ -z "${current:-}" ] || echo "== $current: $((SECONDS - mark)) s"
  current=$1 mark=$SECONDS
  [ -z "$current" ] || echo "== $current"
}
stage deps
./scripts/deps.sh

stage format
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
if [ ${#sources[@]} -gt 0 ]; then clang-format --dry-run --Werror "${sources[@]}"; fi

# Runs the tests of one build tree (extra arguments go to ctest). A test that
# fails runs once more: the sound-server and desktop tests wait on session
# managers and window managers that, on a loaded machine, now and then miss a
# step no program can see (a stream left unlinked, a window mapped late). The
# first failure's output stays in the log, and the tests that passed only on
# their second run are named at the end of the stage.
run_tests() {
  local dir=$1
  shift
  (cd "$dir" && ctest --output-on-failure -j"$test_jobs" --repeat until-pass:2 "$@") |
    tee "$dir/ctest.log"
  local again
  again=$({ grep -o 'Test *#[0-9]*: [^ ]* \.*\*\*\*[A-Za-z]*' "$dir/ctest.log" || true; } |
    sed 's/^Test *#[0-9]*: \([^ ]*\).*/\1/' | sort -u | tr '\n' ' ')
  [ -z "$again" ] || echo "== passed on their second run: $again"
}

jobs=$(nproc)
# Most of a desktop or sound-server test is spent waiting for the servers it
# started: twice as many tests as cores keep the cores busy.
test_jobs=$((jobs * 2))
stage build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUIST_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
stage test
run_tests build

stage "sanitizer build"
# A unity build (CMakeLists.txt): the plain build above compiles each file alone.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELQUIST_SANITIZE=ON -DVELQUIST_WERROR=ON \
  -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build build-asan -j"$jobs"
stage "sanitizer test"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp"
run_tests build-asan -LE nosanitize
stage "packager builds (Release, Debian flags + lintian, clang; build-variants/)"
./scripts/build_variants.sh

stage "fuzz (clang, libFuzzer; build-fuzz/)"
./scripts/fuzz.sh
stage ""
echo "== all tests passed in $SECONDS s"
