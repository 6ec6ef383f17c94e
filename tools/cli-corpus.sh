#!/bin/bash
# Writes rimtext-cli's files for a spread of texts, faces and settings (the
# window's, then the sign options in DXF and SVG) into one folder, one file
# per case, so that two builds can be compared byte for byte (diff -r)
# before and after a change that must not alter the output. Drawings
# converted with --convert-all: tools/convert-corpus.sh.
#
#   tools/cli-corpus.sh [CLI] OUTDIR
#
# CLI defaults to build/bin/rimtext-cli. A case that fails leaves a .err
# file with the exit status and the message instead of a .dxf.
set -uo pipefail

if (($# == 2)); then
  cli=$1
  out=$2
elif (($# == 1)); then
  cli=$(dirname "$0")/../build/bin/rimtext-cli
  out=$1
else
  echo "usage: $0 [CLI] OUTDIR" >&2
  exit 2
fi
mkdir -p "$out"

faces=("ＭＳ Ｐ明朝" "ＭＳ ゴシック" "IPAMincho" "DejaVu Sans" "Noto Sans CJK JP")
texts=("袋文字" "AutoCAD" "Oо鬱袋S" "gAjÅ%&@ 1.5" "あいう、カナ。漢字")
settings=(
  ""
  "--height -200"
  "--width -1"
  "--height -200 --width -1"
  "--height 12.5 --width 0.8 --oblique 15"
  "--oblique -30 --width 0.7"
  "--subdivisions 1"
  "--subdivisions 10"
  "--hatch"
  "--hatch --pitch 0.7 --height -50"
  "--hatch --width -1 --pitch 3"
  "--no-outline --pitch 4 --oblique 10"
  "--bold --hatch --pitch 5"
  "--italic"
  "--layer 図面 --height 5"
)

# One case: NAME EXTENSION FACE SETTINGS TEXT, the settings as words. A
# failing case leaves NAME.err.
n=0
run_case() {
  local name=$1 extension=$2 face=$3 words=$4 text=$5 message status
  # shellcheck disable=SC2086 # the settings are words on purpose
  message=$("$cli" --font "$face" $words "$text" -o "$out/$name$extension" 2>&1)
  status=$?
  if ((status != 0)); then
    printf 'exit %s\n%s\n' "$status" "$message" > "$out/$name.err"
  fi
  n=$((n + 1))
}

for f in "${!faces[@]}"; do
  for t in "${!texts[@]}"; do
    for s in "${!settings[@]}"; do
      run_case "$(printf 'f%d-t%d-s%02d' "$f" "$t" "$s")" .dxf "${faces[$f]}" "${settings[$s]}" "${texts[$t]}"
    done
  done
done
# The sign options, which the window never uses: two faces, DXF and SVG.
sign_faces=("IPAGothic" "DejaVu Sans")
sign_texts=("袋文字AV" "To. Wa")
sign_settings=(
  "--vertical"
  "--vertical --vertical-latin rotate"
  "--kerning"
  "--proportional --spacing 3"
  "--offset 5"
  "--offset -3 --join miter"
  "--offset 4 --join square --offset-merge"
  "--offset 6 --offset-only"
  "--hatch --hatch-angle 30 --pitch 7"
  "--hatch --hatch-angle 90 --pitch 5 --oblique 20"
  "--direction cw"
  "--direction ccw --tolerance 0.5"
  "--tolerance 0.05 --height 20"
)
for f in "${!sign_faces[@]}"; do
  for t in "${!sign_texts[@]}"; do
    for s in "${!sign_settings[@]}"; do
      for format in dxf svg; do
        run_case "$(printf 'sign-f%d-t%d-s%02d.%s' "$f" "$t" "$s" "$format")" "" "${sign_faces[$f]}" \
          "${sign_settings[$s]}" "${sign_texts[$t]}"
      done
    done
  done
done
echo "$n cases in $out"
