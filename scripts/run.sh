#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it (under Xvfb when there is no display).
# The build is configured as scripts/test.sh configures build/, so both share it and the compiler
# cache; CMAKE_BUILD_PARALLEL_LEVEL, when set, caps the build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
source scripts/ccache-env.sh

cmake -S . -B build -G Ninja -DVN_SANITIZER="" -DVN_BUILD_BENCHMARKS=ON -DVN_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build --target SystemManagerApp

app="build/SystemManager/SystemManager"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$app" "$@"
fi
exec "$app" "$@"
