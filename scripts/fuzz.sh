#!/usr/bin/env bash
# Fuzzes the dump loader: fuzz.sh RUNS [extra libFuzzer options...]
# (fuzz.sh --build-only builds it and stops, for a test command that builds first.)
# Builds build-fuzz with clang, seeds a temporary corpus with small dumps and
# the reference dumps, and exits non-zero when the fuzzer finds a crash (the
# input is kept as build-fuzz/crash-*).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:?usage: fuzz.sh RUNS|--build-only [libFuzzer options...]}
shift
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVIRMAL_FUZZ=ON -DVIRMAL_WINDOW=OFF -DVIRMAL_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "${JOBS:-$(nproc)}" --target virmal_fuzz_dump >/dev/null
[[ $runs == --build-only ]] && exit 0

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
# Small hand-made dumps first: mutations of a short file reach the loader's
# corners far sooner than those of a 36 KB reference dump.
n=0
for dump in fuzz/seeds/*.dump tests/golden/data/*/*.dump; do
  cp "$dump" "$corpus/seed-$n.dump"
  n=$((n + 1))
done

# Inputs up to 64 KiB: the largest reference dump is about 36 KB.
start=$(date +%s)
if ! build-fuzz/fuzz/virmal_fuzz_dump -runs="$runs" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -dict=fuzz/dump.dict -artifact_prefix=build-fuzz/ "$@" "$corpus" > build-fuzz/fuzz.txt 2>&1; then
  tail -n 60 build-fuzz/fuzz.txt
  echo "fuzz.sh: the dump loader failed; the input is in build-fuzz/crash-* (see build-fuzz/fuzz.txt)"
  exit 1
fi
done_line=$(grep -m1 '^Done ' build-fuzz/fuzz.txt || echo "Done $runs runs")
echo "fuzz.sh: ${done_line#Done }, no crash"
