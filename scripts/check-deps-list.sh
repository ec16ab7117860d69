#!/usr/bin/env bash
# Every package whose CMake files a build folder found is one that
# install-deps.sh installs, or one that a package it names depends on (not
# merely recommends: a machine set up without recommended packages, as
# containers are, lacks those).
#   check-deps-list.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
cache=$1/CMakeCache.txt
[[ -f $cache ]] || { echo "deps: no $cache" >&2; exit 1; }
# The names between `packages=(` and `)`, comments left out.
listed=$(sed -n '/^packages=(/,/^)/p' scripts/install-deps.sh | sed 's/#.*//; s/packages=(//; s/)//' | tr -s ' \t' '\n' | grep -v '^$')
depends=$(for p in $listed; do dpkg-query -W -f='${Depends}\n' "$p" 2>/dev/null || true; done |
  tr ',' '\n' | sed 's/^ *//; s/ .*//; s/:.*//' | grep -v '^$' | sort -u)
missing=()
while IFS= read -r dir; do
  config=$(ls "$dir"/*Config.cmake "$dir"/*-config.cmake 2>/dev/null | head -n 1 || true)
  [[ -n $config ]] || continue
  package=$(dpkg -S "$config" 2>/dev/null | head -n 1 | cut -d: -f1 || true)
  [[ -n $package ]] || continue
  grep -qx -- "$package" <<<"$listed" || grep -qx -- "$package" <<<"$depends" || missing+=("$package ($dir)")
done < <(grep -E '^[A-Za-z0-9_]+_DIR:PATH=/usr/' "$cache" | cut -d= -f2- | sort -u)
if ((${#missing[@]})); then
  printf 'deps: install-deps.sh does not install what the build found: %s\n' "${missing[@]}" >&2
  exit 1
fi
echo "deps: every package the build's CMake files came from is installed by install-deps.sh"
