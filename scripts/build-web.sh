#!/usr/bin/env bash
# Builds the browser page into DIR: build-web.sh DIR
#   DIR/index.html with its script and .wasm, for any static host;
#   DIR/virmal.html, the same page in one file that opens from disk.
# The core is compiled by Debian's Emscripten (scripts/install-deps.sh installs
# it) with the software extended type; its build files stay in build-web/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: build-web.sh DIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
command -v emcmake >/dev/null || { echo "build-web.sh: emcmake not found: run scripts/install-deps.sh" >&2; exit 1; }
# Emscripten's tools run on node and look for their modules where Debian puts them.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
build=${VIRMAL_WEB_BUILD:-$root/build-web}
emcmake cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)"
python3 "$root/src/web/page/assemble.py" "$build/web" "$root/src/web/page" "$out"
