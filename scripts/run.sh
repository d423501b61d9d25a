#!/usr/bin/env bash
# Installs what is missing, builds and starts the program (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --parallel

app="build/SystemManager/SystemManager"
if [ ! -x "$app" ]; then
  echo "The application is not built yet: running the message framework's benchmark instead."
  exec build/bench/VNNet/Core/bench_vnnet_message --benchmark_min_time=0.1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$app" "$@"
fi
exec "$app" "$@"
