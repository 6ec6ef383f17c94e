#!/bin/bash
# Fails when a tracked C++ file differs from what clang-format makes of it
# with the project's .clang-format, and names each such file. Run
# `git clang-format` (the lines you changed) or `clang-format -i FILE`.
set -euo pipefail
cd "$(dirname "$0")/.."

format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null; then
  echo "check-format: $format is not installed (tools/install-deps.sh installs it)" >&2
  exit 1
fi

differ=()
while IFS= read -r -d '' file; do
  if ! "$format" --style=file "$file" | cmp -s - "$file"; then
    differ+=("$file")
  fi
done < <(git ls-files -z -- '*.cpp' '*.h')

if ((${#differ[@]} > 0)); then
  echo "check-format: ${#differ[@]} file(s) differ from .clang-format ($("$format" --version)):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  echo "format them with: clang-format -i FILE (or git clang-format for the lines you changed)" >&2
  exit 1
fi
echo "check-format: every C++ file agrees with .clang-format"
