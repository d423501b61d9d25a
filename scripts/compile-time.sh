#!/usr/bin/env bash
# The summed compile time of a build: the sum of end - start over the build steps in a build
# folder's .ninja_log (each step once, however many outputs it names; a step built again counts
# its last run). Only meaningful for one full build from a fresh folder without the compiler
# cache, e.g.
#   scripts/compile-time.sh --cold build-cold    configures build-cold afresh (benchmarks on,
#                                                CCACHE_DISABLE=1), builds everything, prints
#   scripts/compile-time.sh build-cold           prints the figure of a build made before
# The build uses CMAKE_BUILD_PARALLEL_LEVEL jobs (3 unless set); compare figures taken with the
# same job count on an equally loaded machine (the load average is printed with them).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--cold" ]; then
  dir="${2:?usage: scripts/compile-time.sh [--cold] BUILD_DIR}"
  if [ -e "$dir" ]; then
    echo "$dir exists: a cold build needs a fresh folder" >&2
    exit 2
  fi
  uptime
  CCACHE_DISABLE=1 cmake -S . -B "$dir" -G Ninja -DVN_BUILD_BENCHMARKS=ON -DVN_WARNINGS_AS_ERRORS=ON >/dev/null
  CCACHE_DISABLE=1 cmake --build "$dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-3}" >"$dir/cold-build.log"
  uptime
else
  dir="${1:?usage: scripts/compile-time.sh [--cold] BUILD_DIR}"
fi

log="$dir/.ninja_log"
[ -f "$log" ] || { echo "no $log" >&2; exit 2; }
awk -F '\t' '
  /^#/ { next }
  { last[$4] = $1 "\t" $2 "\t" $5 }
  END {
    for (output in last) {
      if (seen[last[output]]++) continue
      split(last[output], f, "\t")
      ms = f[2] - f[1]
      total += ms; steps++
      if (output ~ /(^|\/)tests\//) tests += ms
      if (output ~ /mocs_compilation\.cpp\.o$/) mocs += ms
    }
    printf "summed compile time: %.1f s over %d steps (tests %.1f s, moc objects %.1f s)\n",
           total / 1000, steps, tests / 1000, mocs / 1000
  }' "$log"
