#!/usr/bin/env bash
# Installs what is missing, builds and runs the tests. Warnings are errors.
#   scripts/test.sh                      everything in build/, every test
#   scripts/test.sh --sanitize address   build-asan/: every test not labelled "unsanitized", under
#                                        AddressSanitizer + UBSan
#   scripts/test.sh --sanitize thread    build-tsan/: the tests labelled "tsan", under ThreadSanitizer
#   scripts/test.sh --unsanitized        build/: the program, the benchmarks and the tests labelled
#                                        "unsanitized"; with the two passes above, every test runs
#                                        once and each pass builds only what it runs (.ci/run)
set -euo pipefail
cd "$(dirname "$0")/.."

pass=all
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) pass="${2:-}"; shift 2 ;;
    --sanitize=*) pass="${1#*=}"; shift ;;
    --unsanitized) pass=unsanitized; shift ;;
    *) echo "usage: scripts/test.sh [--sanitize address|thread | --unsanitized]" >&2; exit 2 ;;
  esac
done

bash scripts/deps.sh

# The C/C++ files changed since the layout (.clang-format) last changed, and the untracked ones,
# must be laid out as it says. Only in a git checkout of this tree: a copy of the scripts elsewhere
# has no history to compare with.
check_layout() {
  command -v git >/dev/null || return 0
  [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ] || return 0
  local since
  since=$(git log -1 --format=%H -- .clang-format)
  [ -n "$since" ] || return 0
  local patterns=('*.h' '*.hpp' '*.cpp' '*.cc') files=() file
  while IFS= read -r -d '' file; do
    [ -f "$file" ] && files+=("$file")
  done < <(git diff -z --name-only --diff-filter=d "$since" -- "${patterns[@]}"
           git ls-files -z --others --exclude-standard -- "${patterns[@]}")
  [ ${#files[@]} -gt 0 ] || return 0
  # A hundred files a process, on every core: a layout change touches the whole tree.
  local report status=0 bad=()
  report=$(printf '%s\0' "${files[@]}" |
           xargs -0 -n 100 -P "$(nproc)" clang-format --dry-run --Werror 2>&1 >/dev/null) || status=$?
  [ $status -eq 0 ] && return 0
  mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
  if [ ${#bad[@]} -eq 0 ]; then
    printf '%s\n' "$report" >&2
    echo "clang-format could not check the layout" >&2
    return 1
  fi
  echo "These files are not laid out as .clang-format says:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  echo "Lay them out with: clang-format -i$(printf ' %q' "${bad[@]}")" >&2
  return 1
}
check_layout

source scripts/ccache-env.sh

build=build
sanitizer=""
benchmarks=ON
target=all
select=()
case "$pass" in
  all) ;;
  unsanitized) target=vn_pass_plain; select=(-L unsanitized --no-tests=ignore) ;;
  address) build=build-asan; sanitizer=address; benchmarks=OFF; target=vn_pass_asan; select=(-LE unsanitized) ;;
  thread) build=build-tsan; sanitizer=thread; benchmarks=OFF; target=vn_pass_tsan; select=(-L tsan) ;;
  *) echo "unknown sanitizer: $pass" >&2; exit 2 ;;
esac

# The sanitizer builds exist only for the tests, and clang compiles those much faster than GCC
# (the audio core's test batch: 18 s against 41 s): CI builds both cold. The plain build, the
# program shipped, stays with GCC. Naming another compiler for an existing build folder makes
# CMake start its cache afresh.
compilers=()
if [ -n "$sanitizer" ]; then
  compilers=(-DCMAKE_CXX_COMPILER=clang++)
fi
cmake -S . -B "$build" -G Ninja "${compilers[@]}" -DVN_SANITIZER="$sanitizer" \
  -DVN_BUILD_BENCHMARKS="$benchmarks" -DVN_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" --parallel --target "$target"

export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Each process lists the suppressions it matched (kept in Testing/Temporary/LastTest.log), so an
# entry no run matches any more can be seen and dropped. The shadow memory may take huge pages,
# where the kernel gives them on request: a threaded suite then takes a fifth less CPU time (and
# a third fewer page faults), for about 250 MB more memory per process.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:print_suppressions=1:no_huge_pages_for_shadow=0:suppressions=$PWD/scripts/tsan.supp"
# Twice as many tests as cores: the connection suites spend most of their time waiting on the
# protocol's own timers, and a core left idle meanwhile is time lost. A container's CPU quota, when
# it has one, counts rather than the host's cores that nproc sees.
cores=$(nproc)
if [ -r /sys/fs/cgroup/cpu.max ]; then
  read -r quota period < /sys/fs/cgroup/cpu.max || true
  if [ "${quota:-max}" != max ] && [ "${period:-0}" -gt 0 ]; then
    cores=$(( (quota + period - 1) / period ))
    [ "$cores" -ge 1 ] || cores=1
  fi
fi
ctest --test-dir "$build" --output-on-failure --parallel "$(( cores * 2 ))" "${select[@]}"
