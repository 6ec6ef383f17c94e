#!/bin/bash
# Pictures of the Windows window as Wine draws it under Xvfb: the window as
# it opens with the default settings (the README's picture), the about box
# and the font dialog (to look at). Runs build-windows/bin/rimtext.exe
# through rimtext_window_driver.exe in a Wine prefix of its own whose
# desktop is a virtual one, so that Wine draws the title bars; the pictures
# are taken from the X screen (Pillow's ImageGrab, as ImageMagick's import
# -window root would).
#
#   tools/windows-screenshot.sh [FOLDER]    default: docs (windows-window.png)
#
# FOLDER gets windows-window.png; windows-about.png and windows-font-dialog.png
# go beside it only when FOLDER is not docs.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
for program in build-windows/bin/rimtext.exe build-windows/bin/rimtext_window_driver.exe; do
  if [[ ! -f $program ]]; then
    echo "windows-screenshot: $program is not built (tools/build-windows.sh --no-tests builds it)" >&2
    exit 1
  fi
done
if [[ -z ${RIMTEXT_UNDER_XVFB:-} ]]; then
  export RIMTEXT_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 800x600x24" "$0" "$@"
fi

export WINEPREFIX=$PWD/build-windows/screenshot-prefix
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
tools/wine-run --prepare
# One virtual desktop for every program of the prefix.
desktop=$(mktemp)
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\r\n"Desktop"="Default"\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n"Default"="800x600"\r\n'
} | iconv -f UTF-8 -t UTF-16 >"$desktop"
wine regedit /S "$(winepath -w "$desktop")" >/dev/null 2>&1
wineserver -w
rm -f "$desktop"
trap 'wineserver -k 2>/dev/null || true' EXIT

mkdir -p "$out"
capture() {  # NAME LEFT TOP RIGHT BOTTOM
  /usr/bin/python3 -c '
import sys
from PIL import ImageGrab
name, box = sys.argv[1], tuple(int(v) for v in sys.argv[2:6])
ImageGrab.grab().crop(box).save(name)
' "$@"
  echo "windows-screenshot: $1"
}

coproc DRIVER { tools/wine-run build-windows/bin/rimtext_window_driver.exe 2>/dev/null; }
while read -r line <&"${DRIVER[0]}"; do
  # The Windows console ends its lines in CR LF.
  read -r what left top right bottom <<<"${line%$'\r'}"
  case $what in
  window) capture "$out/windows-window.png" "$left" "$top" "$right" "$bottom" ;;
  about) [[ $out != docs ]] && capture "$out/windows-about.png" "$left" "$top" "$right" "$bottom" ;;
  font) [[ $out != docs ]] && capture "$out/windows-font-dialog.png" "$left" "$top" "$right" "$bottom" ;;
  done) break ;;
  *)
    echo "windows-screenshot: the driver says: $what $left $top $right $bottom" >&2
    exit 1
    ;;
  esac
  echo next >&"${DRIVER[1]}"
done
