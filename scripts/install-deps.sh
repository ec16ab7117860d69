#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the window and the tests need
# (the cross compiler and qemu for the aarch64 check among them), only those
# that are missing. Run as root on a fresh machine.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev libgl-dev
  # Qt Charts finds Qt OpenGL at configure time; qt6-base-dev only recommends it.
  qt6-charts-dev libqt6opengl6-dev
  clang libclang-rt-14-dev
  xvfb xauth x11-utils xdotool imagemagick
  fonts-dejavu-core fonts-liberation
  hyperfine time jq
  # The command line's parser; git names the commit in --version (a build without it says "unknown").
  libcli11-dev git
  # recording, compressed logs and the package
  libavcodec-dev libavformat-dev libswscale-dev libavutil-dev ffmpeg libzstd-dev zstd
  help2man appstream dpkg-dev desktop-file-utils file
  # The aarch64 check: the cross compiler and the emulator that runs its program.
  g++-aarch64-linux-gnu qemu-user
  # Sweeps: their plan files, and the one-node Slurm cluster of the test.
  libtomlplusplus-dev slurm-wlm munge
  # The Python module and its tests, for Debian's /usr/bin/python3; matplotlib for the example.
  pybind11-dev python3-dev python3-numpy python3-pandas python3-pytest python3-tqdm python3-matplotlib
  # The browser page: the core compiled to WebAssembly, and the browser its tests run in.
  emscripten chromium
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "these Debian packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  # Another install running at the same time holds dpkg's lock: wait for it rather than fail.
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"
fi
# The page's tests drive Chromium through puppeteer-core, at the versions of the
# committed lock file; npm ci installs exactly those and nothing else.
web_tests=$(dirname "$0")/../tests/web
if [ ! -d "$web_tests/node_modules/puppeteer-core" ] || [ "$web_tests/package-lock.json" -nt "$web_tests/node_modules" ]; then
  if command -v npm >/dev/null; then
    (cd "$web_tests" && npm ci --no-audit --no-fund --loglevel=error)
  else
    echo "npm is missing: the browser page's tests will be skipped" >&2
  fi
fi
