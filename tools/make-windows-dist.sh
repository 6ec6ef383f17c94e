#!/bin/bash
# Packs the Windows build for its users: build-windows/dist/rimtext-windows-x64.zip
# with both programs, the README and the licences of what the programs carry
# inside them (each is linked statically: the C++ runtime and the MinGW-w64
# runtime, Clipper, HarfBuzz, CLI11). Nothing is
# installed on Windows: the folder unpacked anywhere is the program. The same
# files also as an installer, build-windows/dist/rimtext-setup-x64.exe (NSIS,
# winapp/installer/rimtext.nsi): a per-user install with no administrator.
#
#   tools/make-windows-dist.sh [BUILD-DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
programs=("$build/bin/rimtext.exe" "$build/bin/rimtext-cli.exe")
for program in "${programs[@]}"; do
  [[ -f $program ]] || { echo "make-windows-dist: $program is not built" >&2; exit 1; }
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top=$stage/rimtext
mkdir -p "$top/licenses"
cp "${programs[@]}" README.md "$top/"
# The build keeps its debug information (tens of megabytes); users get the
# programs without it. strip stamps the PE header with the time, unless
# given one: the zip's own, so that the same build packs to the same bytes.
for program in "${programs[@]}"; do
  SOURCE_DATE_EPOCH=1767225600 x86_64-w64-mingw32-strip --strip-debug "$top/$(basename "$program")"
done
# Debian's copyright file of each package whose code the programs carry.
declare -A licence=(
  [clipper]=libpolyclipping-dev
  [harfbuzz]=libharfbuzz-dev
  [cli11]=libcli11-dev
  [gcc-runtime]=gcc-mingw-w64-base
  [mingw-w64-runtime]=mingw-w64-x86-64-dev
)
for name in "${!licence[@]}"; do
  file=/usr/share/doc/${licence[$name]}/copyright
  [[ -f $file ]] || { echo "make-windows-dist: $file is missing (package ${licence[$name]})" >&2; exit 1; }
  cp "$file" "$top/licenses/$name.txt"
done

mkdir -p "$build/dist"
out=$build/dist/rimtext-windows-x64.zip
rm -f "$out"
# Files in a fixed order with a fixed time, so that the same build packs to
# the same bytes.
/usr/bin/python3 - "$stage" "$out" <<'PY'
import os, sys, zipfile
stage, out = sys.argv[1], sys.argv[2]
paths = []
for folder, _, files in os.walk(stage):
    paths += [os.path.join(folder, f) for f in files]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
    for path in sorted(paths):
        info = zipfile.ZipInfo(os.path.relpath(path, stage), date_time=(2026, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        with open(path, "rb") as f:
            archive.writestr(info, f.read())
PY
echo "windows: $out ($(stat -c %s "$out") bytes)"

version_file=$build/rimtext-version.txt
[[ -s $version_file ]] || { echo "make-windows-dist: $version_file is missing (configure $build)" >&2; exit 1; }
setup=$build/dist/rimtext-setup-x64.exe
rm -f "$setup"
licences=$stage/licences.nsh
for file in $(cd "$top/licenses" && LC_ALL=C ls); do
  printf 'File "%s"\n' "$top/licenses/$file"
done >"$licences"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$(<"$version_file")" -DSTAGE="$top" -DLICENCES="$licences" \
  -DOUTFILE="$PWD/$setup" winapp/installer/rimtext.nsi
echo "windows: $setup ($(stat -c %s "$setup") bytes)"
