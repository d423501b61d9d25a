#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh                      the whole suite
#   scripts/test.sh --sanitize address   tests labelled "asan" under AddressSanitizer + UBSan
#   scripts/test.sh --sanitize thread    tests labelled "tsan" under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."

sanitizer=""
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitizer="${2:-}"; shift 2 ;;
    --sanitize=*) sanitizer="${1#*=}"; shift ;;
    *) echo "usage: scripts/test.sh [--sanitize address|thread]" >&2; exit 2 ;;
  esac
done

bash scripts/deps.sh

build="build"
label=()
benchmarks=ON
case "$sanitizer" in
  "") ;;
  address) build="build-asan"; label=(-L asan); benchmarks=OFF ;;
  thread) build="build-tsan"; label=(-L tsan); benchmarks=OFF ;;
  *) echo "unknown sanitizer: $sanitizer" >&2; exit 2 ;;
esac

cmake -S . -B "$build" -G Ninja -DVN_SANITIZER="$sanitizer" -DVN_BUILD_BENCHMARKS="$benchmarks" >/dev/null
cmake --build "$build" --parallel

export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "${label[@]}"
