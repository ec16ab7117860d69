#!/usr/bin/env bash
# Sets up, builds and opens the window. Extra arguments go to the program.
# Without a display it says so and runs headless, writing the final map to a PNG.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/virmal "$@"
fi
echo "No display found: running 20 x 30 headless instead; the final map goes to virmal-map.png and the log to Srag.log."
exec env QT_QPA_PLATFORM=offscreen build/virmal --headless --rows 20 --cols 30 --png virmal-map.png "$@"
