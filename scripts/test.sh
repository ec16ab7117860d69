#!/usr/bin/env bash
# Sets up, builds and runs every test: the sanitizer build's suite and soak,
# the threaded tests under ThreadSanitizer, a bounded fuzz run of the dump
# loader, the core suite with the software extended type forced, the aarch64
# program under qemu against the reference runs, then the release suite (with the
# browser page, built by Emscripten, in headless Chromium), whose
# ctest summary ends the output.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== layers"
scripts/check-layers.sh

echo "== sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer)"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIRMAL_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 1500) > build-asan/ctest.txt 2>&1 || {
  cat build-asan/ctest.txt; echo "sanitizer suite failed"; exit 1; }
tail -n 3 build-asan/ctest.txt
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== thread sanitizer build: the tests of everything that runs on more than one thread"
scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIRMAL_SANITIZE_THREAD=ON
# The tests labelled `threaded`: those of the files named *ThreadedTest.cpp (see tests/CMakeLists.txt).
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest -L threaded --output-on-failure -j "$jobs" --timeout 1500) \
  > build-tsan/ctest.txt 2>&1 || { cat build-tsan/ctest.txt; echo "thread sanitizer tests failed"; exit 1; }
tail -n 3 build-tsan/ctest.txt

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzzing the dump loader (bounded)"
  scripts/fuzz.sh 20000
fi

echo "== release build"
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release

echo "== software extended precision forced on x86-64: the core suite, reference and whole runs included"
scripts/build.sh build-soft -DCMAKE_BUILD_TYPE=Release -DVIRMAL_SOFT_FLOAT=ON -DVIRMAL_WINDOW=OFF
(cd build-soft && ctest --output-on-failure -j "$jobs" --timeout 1500) > build-soft/ctest.txt 2>&1 || {
  cat build-soft/ctest.txt; echo "forced-software suite failed"; exit 1; }
grep -E "tests passed|tests failed" build-soft/ctest.txt

echo "== aarch64: the static cross-built program under qemu-aarch64, against the reference runs and the x87"
scripts/check-aarch64.sh build/virmal

echo "== release suite"
cd build
ctest --output-on-failure -j "$jobs" --timeout 1500
