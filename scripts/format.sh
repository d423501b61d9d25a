#!/usr/bin/env bash
# Lays out every C/C++ file of the checkout (tracked, and untracked ones git does not ignore) as
# .clang-format says. A folder with its own .clang-format saying DisableFormat (tests/cmake/) keeps
# its bytes.
set -euo pipefail
cd "$(dirname "$0")/.."

files=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] && files+=("$file")
done < <(git ls-files -z --cached --others --exclude-standard -- '*.h' '*.hpp' '*.cpp' '*.cc')
[ ${#files[@]} -eq 0 ] || printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" clang-format -i
