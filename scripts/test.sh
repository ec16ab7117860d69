#!/usr/bin/env bash
# The whole test command: sets up, builds each configuration once (only what
# its stage runs) and runs the stages below in turn; the release suite (with
# the browser page, built by Emscripten, in headless Chromium, and the Python
# module under pytest) ends the output with its ctest summary, and each stage
# prints its time at its end.
#
#   scripts/test.sh            every stage
#   scripts/test.sh --full     also the long soaks (ctest label `soak`) in the
#                              sanitizer and forced-software stages
#   scripts/test.sh --stages   the stages and their last measured times
#
# A test registered with ctest (add_test, gtest_discover_tests) runs in the
# release stage with no change here. The asan and soft stages run the tests
# labelled core, threaded and slurm (and soak with --full), the tsan stage
# those labelled threaded (see tests/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."

# The stages in the order they run, and their times measured with
# `CI=true bash .ci/run` from a fresh clone, minutes:seconds: on 2 cores
# under `taskset` (each stage builds, then tests), and on 15 (the builds
# first, in two lanes; each stage's time is then its tests'). The 2-core run
# used 46 minutes of CPU; the machine ran other work on its other cores.
stages_table() {
  cat <<'EOF'
stage    what it runs                                                     2 cores  15 cores
builds   (8 cores or more) every configuration, in two lanes                   -      2:49
layers   every include points down                                          0:01      0:02
asan     AddressSanitizer + UBSan: build, the core and threaded suites      8:18      0:33
tsan     ThreadSanitizer: build, the tests labelled threaded                3:56      0:38
fuzz     20,000 runs of the dump loader's fuzzer                           0:54      0:58
soft     software extended type forced: build, core and threaded           3:13      0:11
release  the release build and every ctest test                             6:49      0:22
aarch64  the static program cross-built, under qemu                         0:51      0:09
total    (the 2-core run: 2,234 s user + 500 s system of CPU)             24:07      5:46
EOF
}

full=0
case "${1:-}" in
  --stages)
    stages_table
    if [[ -f build/test-times.txt ]]; then
      echo
      echo "last run here ($(head -n 1 build/test-times.txt)):"
      tail -n +2 build/test-times.txt
    fi
    exit 0
    ;;
  --full) full=1 ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--full | --stages]" >&2; exit 2 ;;
esac

scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
# The cores this process may use: nproc honours taskset.
jobs=$(nproc)
# The suites the sanitizer and forced-software stages run; the long soaks
# run in the release stage always, elsewhere with --full.
checked=(-L 'core|threaded|slurm|soak' -LE soak)
((full)) && checked=(-L 'core|threaded|slurm|soak')
threaded=(-L threaded)

declare -A took
order=()
clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
stage_begin() { stage_name=$1; stage_start=$SECONDS; echo "== $1: $2"; }
stage_end() {
  local seconds=$((SECONDS - stage_start))
  took[$stage_name]=$seconds
  order+=("$stage_name")
  echo "== $stage_name: $(clock "$seconds")"
}

# The configurations, each built once, with what its stage runs and no more.
# The sanitizers at -O1 with line tables only: it halves their compile time
# (SweepTest.cpp under ASan: 31-36 s at -O2 -g, 14-18 s at -O1 -g1, measured
# side by side), and -O1 is what the sanitizers' own guides advise.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
                 -DVIRMAL_WINDOW_TESTS=OFF -DVIRMAL_BENCH=OFF)
config_asan=("${sanitizer_flags[@]}" -DVIRMAL_SANITIZE=ON)
config_tsan=("${sanitizer_flags[@]}" -DVIRMAL_SANITIZE_THREAD=ON)
config_release=(-DCMAKE_BUILD_TYPE=Release)
# The Python tests run in the release stage alone: no module here.
config_soft=(-DCMAKE_BUILD_TYPE=Release -DVIRMAL_SOFT_FLOAT=ON -DVIRMAL_WINDOW=OFF -DVIRMAL_BENCH=OFF -DVIRMAL_PYTHON=OFF)
# The thread sanitizer stage runs the threaded suites alone (with the program they start).
targets_tsan=(virmal_threaded_tests)
# The window's, once it has files of its own.
compgen -G 'tests/window/*ThreadedTest.cpp' > /dev/null || compgen -G 'tests/render/*ThreadedTest.cpp' > /dev/null &&
  targets_tsan+=(virmal_window_threaded_tests)

# build NAME JOBS: configures build-NAME (build for release) and builds it,
# its output in the folder's build.txt, shown when it fails.
build() {
  local name=$1 j=$2 dir=build-$1 start=$SECONDS
  [[ $name == release ]] && dir=build
  case $name in
    fuzz) JOBS=$j scripts/fuzz.sh --build-only || return 1 ;;
    aarch64) JOBS=$j scripts/check-aarch64.sh --build-only || return 1 ;;
    *)
      local config="config_$name[@]" targets="targets_$name[@]" target_args=()
      for t in ${!targets:-}; do target_args+=(--target "$t"); done
      mkdir -p "$dir"
      if ! { cmake -S . -B "$dir" -G Ninja "${!config}" && cmake --build "$dir" -j "$j" "${target_args[@]}"; } \
          > "$dir/build.txt" 2>&1; then
        tail -n 60 "$dir/build.txt"
        echo "the $name build failed (all of it in $dir/build.txt)"
        return 1
      fi
      ;;
  esac
  echo "   built $name in $(clock $((SECONDS - start))) on $j jobs"
}

# Every build at once, in two lanes that share the cores, where there are
# enough of them that one build alone leaves cores idle (its slow files and
# links); on fewer cores each stage builds just before its tests.
prebuilt=0
if ((jobs >= 8)); then
  stage_begin builds "every configuration, two lanes of $((jobs / 2)) and $((jobs - jobs / 2)) jobs"
  # The two sanitizers' builds take about as long as the other four (6:22 + 0:54
  # against 5:02 + 1:41 + 0:07 + 0:40 on 11 cores).
  { build asan $((jobs / 2)) && build tsan $((jobs / 2)); } > build-lane-a.txt 2>&1 &
  lane_a=$!
  lane_b_ok=1
  for name in release soft fuzz aarch64; do
    build "$name" $((jobs - jobs / 2)) || { lane_b_ok=0; break; }
  done
  lane_a_ok=1
  wait "$lane_a" || lane_a_ok=0
  cat build-lane-a.txt; rm -f build-lane-a.txt
  ((lane_a_ok && lane_b_ok)) || { echo "a build failed"; exit 1; }
  prebuilt=1
  stage_end
fi
need() { ((prebuilt)) || build "$1" "$jobs"; }

# run_suite DIR WHAT CTEST_ARGS...: the suite's output in DIR/ctest.txt, all of it shown when it fails.
run_suite() {
  local dir=$1 what=$2; shift 2
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 1500 "$@") > "$dir/ctest.txt" 2>&1 || {
    cat "$dir/ctest.txt"; echo "$what failed"; exit 1; }
  grep -E "tests passed|tests failed" "$dir/ctest.txt"
}

stage_begin layers "every include points down"
scripts/check-layers.sh
stage_end

stage_begin asan "AddressSanitizer + UndefinedBehaviorSanitizer: the core and threaded suites"
need asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan "the sanitizer suite" "${checked[@]}"
stage_end

stage_begin tsan "ThreadSanitizer: the tests of everything that runs on more than one thread"
need tsan
# The tests labelled `threaded`: those of the files named *ThreadedTest.cpp (see tests/CMakeLists.txt).
TSAN_OPTIONS=halt_on_error=1 run_suite build-tsan "the thread sanitizer tests" "${threaded[@]}"
stage_end

if [ -x scripts/fuzz.sh ]; then
  stage_begin fuzz "the dump loader, fuzzed (bounded)"
  need fuzz
  scripts/fuzz.sh 20000
  stage_end
fi

stage_begin soft "software extended precision forced on x86-64: the core suite, reference and whole runs included"
need soft
run_suite build-soft "the forced-software suite" "${checked[@]}"
stage_end

stage_begin release "the release build: every test registered with ctest"
need release
set +e
(cd build && ctest --output-on-failure -j "$jobs" --timeout 1500) > build/ctest.txt 2>&1
status=$?
set -e
grep -E "tests passed|tests failed" build/ctest.txt
stage_end
if ((status != 0)); then cat build/ctest.txt; echo "the release suite failed"; exit 1; fi

stage_begin aarch64 "the static cross-built program under qemu-aarch64, against the reference runs and the x87"
need aarch64
scripts/check-aarch64.sh build/virmal
stage_end

total=0
{
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $jobs cores$( ((full)) && echo ", --full")"
  for name in "${order[@]}"; do
    printf '%-8s %s\n' "$name" "$(clock "${took[$name]}")"
    total=$((total + took[$name]))
  done
  printf '%-8s %s\n' total "$(clock "$total")"
} > build/test-times.txt
echo "== stage times:"
tail -n +2 build/test-times.txt
# The release suite's output last, ending with ctest's summary.
cat build/ctest.txt
