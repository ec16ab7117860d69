#!/usr/bin/env bash
# Cross-builds the headless program for 64-bit ARM (static, without the window)
# and runs it under qemu-aarch64: every reference run in tests/golden/data
# must come out byte for byte, and, given a native program, a few long runs
# of our own must give the same log and dump as it does.
#
#   scripts/check-aarch64.sh [NATIVE_BINARY]      (build dir: build-aarch64)
#   scripts/check-aarch64.sh --build-only         (builds the program and stops)
#
# Needs g++-aarch64-linux-gnu and qemu-user (scripts/install-deps.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=""
build_only=0
if [[ ${1:-} == --build-only ]]; then build_only=1
elif [ $# -ge 1 ]; then native=$(realpath "$1"); fi
build=$root/build-aarch64
for tool in aarch64-linux-gnu-g++ qemu-aarch64; do
  command -v "$tool" >/dev/null || {
    echo "check-aarch64: needs $tool (g++-aarch64-linux-gnu and qemu-user: scripts/install-deps.sh)" >&2; exit 2; }
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DVIRMAL_WINDOW=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target virmal >/dev/null
((build_only)) && exit 0
program=$build/virmal
# An ARM program with no dynamic loader to ask for.
if ! readelf -h "$program" | grep -q "Machine:.*AArch64" || readelf -l "$program" | grep -q "INTERP"; then
  echo "check-aarch64: $program is not a static aarch64 program" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/virmal-aarch64.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

for source in "$root"/tests/golden/data/*/; do
  name=$(basename "$source")
  dir=$work/$name
  mkdir -p "$dir"
  [ -f "$source/start.dump" ] && cp "$source/start.dump" "$dir/"
  read -r -a args < "$source/args"
  # A sweep's reference table: the runs of its plan, as a table.
  if [ -f "$source/runs.csv" ]; then
    if (cd "$dir" && qemu-aarch64 "$program" "${args[@]}" --out out --no-chart --quiet > out.txt 2> err.txt) &&
       cmp -s "$dir/out/runs.csv" "$source/runs.csv"; then
      echo "same    $name"
    else
      echo "DIFFERS $name: $(cat "$dir/err.txt")"; failed=1
    fi
    continue
  fi
  if ! (cd "$dir" && qemu-aarch64 "$program" --headless "${args[@]}" --log Srag.log --dump final.dump --quiet \
        > out.txt 2> err.txt); then
    echo "FAILED  $name: the run failed: $(cat "$dir/err.txt")"; failed=1; continue
  fi
  if cmp -s "$dir/Srag.log" "$source/Srag.log" && cmp -s "$dir/final.dump" "$source/final.dump"; then
    echo "same    $name"
  else
    echo "DIFFERS $name"; failed=1
  fi
done

# Long runs: a busy 200 x 200 opening on the shared ticks, and two runs to the end.
if [ -n "$native" ]; then
  for run in "--rows 200 --cols 200 --seed 12345 --ticks 40" \
             "--rows 60 --cols 60 --seed 4242 --ticks 100000" \
             "--rows 30 --cols 100 --seed 99 --ticks 100000"; do
    dir=$work/long
    rm -rf "$dir"
    mkdir -p "$dir"
    read -r -a args <<< "$run"
    if ! (cd "$dir" && "$native" --headless "${args[@]}" --log x86.log --dump x86.dump --quiet > /dev/null &&
          qemu-aarch64 "$program" --headless "${args[@]}" --log arm.log --dump arm.dump --quiet > /dev/null); then
      echo "FAILED  $run"; failed=1; continue
    fi
    if cmp -s "$dir/x86.log" "$dir/arm.log" && cmp -s "$dir/x86.dump" "$dir/arm.dump"; then
      echo "same    $run ($(wc -c < "$dir/x86.log") bytes of log)"
    else
      echo "DIFFERS $run"; failed=1
    fi
  done
fi

if ((failed)); then
  echo "aarch64 runs differ from x86-64" >&2
  exit 1
fi
echo "aarch64 under qemu: every run the same bytes"
