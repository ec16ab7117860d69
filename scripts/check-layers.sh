#!/usr/bin/env bash
# Fails when a source file includes a header of its own layer's peers or of a
# layer above it: every include points down. The layers, from the bottom:
ranks=(
  base=0
  world=1
  log=2
  tick=3
  tick/parallel=4
  combat=5 politics=5 view=5
  driver=6
  sweep=7
  shell=8 web=8
  python=9
  render=9
  window=10
)
set -euo pipefail
cd "$(dirname "$0")/../src"
declare -A rank
for entry in "${ranks[@]}"; do rank[${entry%=*}]=${entry#*=}; done

# The layer of a path: its longest folder prefix that names one.
layer_of() {
  local dir=${1%/*} best=""
  for name in "${!rank[@]}"; do
    if [[ $dir == "$name" || $dir == "$name"/* ]] && ((${#name} > ${#best})); then best=$name; fi
  done
  echo "$best"
}

status=0
while IFS= read -r file; do
  from=$(layer_of "$file")
  if [[ -z $from ]]; then echo "$file: in no layer"; status=1; continue; fi
  while IFS= read -r target; do
    to=$(layer_of "$target")
    [[ -z $to || $to == "$from" ]] && continue
    if ((rank[$to] >= rank[$from])); then
      echo "$file includes $target: $to is not below $from"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's#^\./##' | sort)
if ((status == 0)); then echo "layers: every include points down"; fi
exit $status
