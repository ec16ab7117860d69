#!/usr/bin/env bash
# module-holds-no-core.sh MODULE ARCHIVE...: fails when the window's module
# defines a function that one of the program's archives (the core, the sweep,
# the command line) defines, that is, when it carries a copy of them instead
# of calling the program's; and when it calls no run of the program at all.
set -euo pipefail
module=$1; shift
# The archives' own functions; weak ones (inline, templates) are every user's.
program=$(nm -C --defined-only "$@" | sed -n 's/^[0-9a-f]* T //p' | sort -u)
held=$(nm -C --defined-only "$module" | sed -n 's/^[0-9a-f]* [Tt] //p' | sort -u)
copies=$(comm -12 <(printf '%s\n' "$program") <(printf '%s\n' "$held"))
if [[ -n $copies ]]; then
  echo "$module holds copies of the program's functions:"
  printf '  %s\n' "$copies" | head -20
  exit 1
fi
calls=$(nm -uC "$module")
for called in 'virmal::RunHeadless(' 'virmal::RunTicks('; do
  if [[ $calls != *"$called"* ]]; then
    echo "$module does not call the program's $called"
    exit 1
  fi
done
echo "$module: the renderer and the window only, calling the program's core"
