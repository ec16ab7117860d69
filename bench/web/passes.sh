#!/usr/bin/env bash
# The tick's passes in WebAssembly (under node, the engine Chromium runs) beside
# the native software-type build, alternated N times (5 unless given), with
# each pass's median and their ratio: bench/web/passes.sh [N]
# Builds the page's core (build-web/) and the software-type program
# (build-soft/) first, then passes.cpp against each one's libraries.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-5}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
scripts/build-web.sh build-web/page >/dev/null
scripts/build.sh build-soft -DCMAKE_BUILD_TYPE=Release -DVIRMAL_SOFT_FLOAT=ON -DVIRMAL_WINDOW=OFF >/dev/null
out=build-web/passes
mkdir -p "$out"
libraries() {
  for layer in driver view combat politics tick/parallel tick log world base; do
    echo "$1/src/$layer/libvirmal_$(basename "$layer" | sed 's/^parallel$/tick_parallel/').a"
  done
}
# shellcheck disable=SC2046
em++ -O3 -std=c++20 -Isrc bench/web/passes.cpp $(libraries build-web) -sENVIRONMENT=node \
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB -o "$out/passes.js"
# shellcheck disable=SC2046
c++ -O3 -std=c++20 -DVIRMAL_SOFT_FLOAT=1 -Isrc bench/web/passes.cpp $(libraries build-soft) -pthread -o "$out/passes-native"
# node's fetch would take the .wasm's path for an address.
wasm() { node --no-experimental-fetch "$out/passes.js"; }
native() { "$out/passes-native"; }
: >"$out/wasm.txt"
: >"$out/native.txt"
for _ in $(seq "$rounds"); do
  wasm >>"$out/wasm.txt"
  native >>"$out/native.txt"
done
python3 - "$out/wasm.txt" "$out/native.txt" <<'PY'
import statistics, sys
def medians(path):
    rows = [line.split() for line in open(path)]
    names = [rows[0][k] for k in range(0, 16, 2)]
    return {n: statistics.median(float(r[2 * k + 1]) for r in rows) for k, n in enumerate(names)}, \
           [statistics.median(float(r[17 + k]) for r in rows) for k in range(4)]
wasm, wasm_stretch = medians(sys.argv[1])
native, native_stretch = medians(sys.argv[2])
print(f"{'pass':12} {'wasm ms':>8} {'native ms':>10} {'ratio':>6}")
for name in wasm:
    ratio = wasm[name] / native[name] if native[name] else float('nan')
    print(f"{name:12} {wasm[name]:8.0f} {native[name]:10.0f} {ratio:6.2f}")
for label, w, n in zip(['0-19', '20-49', '50-99', '100-199'], wasm_stretch, native_stretch):
    print(f"economy, ticks {label:8} {w:6.0f} {n:6.0f} {w / n:6.2f}")
PY
