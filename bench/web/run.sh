#!/usr/bin/env bash
# The page's speed beside the native program's, in one run: bench/web/run.sh
# Builds the page (build-web/) and the software-type program (build-soft/) first.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build-web.sh build-web/page >/dev/null
scripts/build.sh build-soft -DCMAKE_BUILD_TYPE=Release -DVIRMAL_SOFT_FLOAT=ON -DVIRMAL_WINDOW=OFF >/dev/null
node bench/web/measure.mjs build-web/page build-soft/virmal
