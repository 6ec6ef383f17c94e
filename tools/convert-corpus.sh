#!/bin/bash
# Converts a spread of drawings with rimtext-cli --convert-all, each with a
# few settings, into one folder, so that two builds can be compared byte for
# byte (diff -r) before and after a change that must not alter the output.
#
#   tools/convert-corpus.sh [CLI] DRAWINGS OUTDIR
#
# DRAWINGS is made on the first run and reused after it (ezdxf stamps new
# drawings with the time, so both builds must convert the same files): four
# generated drawings (R12 to R2018, every alignment, extrusion, a shape-font
# style) and ten of Debian's LibreCAD library with three TEXT added. CLI
# defaults to build/bin/rimtext-cli. A case that fails leaves a .err file
# with the exit status and the message instead of a .dxf.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if (($# == 3)); then
  cli=$1
  drawings=$2
  out=$3
elif (($# == 2)); then
  cli=$here/../build/bin/rimtext-cli
  drawings=$1
  out=$2
else
  echo "usage: $0 [CLI] DRAWINGS OUTDIR" >&2
  exit 2
fi

if [[ ! -d $drawings ]]; then
  mkdir -p "$drawings"
  for release in R12 R2000 R2007 R2018; do
    /usr/bin/python3 "$here/../tests/cli/make_convert_all_drawing.py" "$drawings/made-$release.dxf" "$release" 3 || exit 1
  done
  /usr/bin/python3 - "$here/../tests/cli" "$drawings" <<'PYTHON' || exit 1
import os, sys
sys.path.insert(0, sys.argv[1])
from convert_library_drawings import add_texts, library_drawings
for n, source in enumerate(library_drawings(10)):
    with open(source, "rb") as f:
        data = add_texts(f.read())
    with open(os.path.join(sys.argv[2], "library-%02d.dxf" % n), "wb") as f:
        f.write(data)
PYTHON
fi
mkdir -p "$out"

settings=(
  "--answer no"
  "--answer yes --font IPAMincho"
  "--answer no --hatch --pitch 0.5"
  "--answer yes --keep-overlaps --subdivisions 2"
)
n=0
for drawing in "$drawings"/*.dxf; do
  stem=$(basename "$drawing" .dxf)
  for s in "${!settings[@]}"; do
    name=$(printf '%s-s%d' "$stem" "$s")
    # shellcheck disable=SC2086 # the settings are words on purpose
    message=$("$cli" --convert-all "$drawing" ${settings[$s]} -o "$out/$name.dxf" 2>&1 </dev/null)
    status=$?
    if ((status != 0)); then
      printf 'exit %s\n%s\n' "$status" "$message" > "$out/$name.err"
    fi
    n=$((n + 1))
  done
done
echo "$n cases in $out"
