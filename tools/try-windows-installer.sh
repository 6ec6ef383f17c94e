#!/bin/bash
# Tries the Windows installer as a user runs it, under Wine: a silent
# install into %LOCALAPPDATA%\Programs\Rimtext, rimtext-cli.exe from there
# writes a file, the Start-menu shortcut and the uninstall key are there;
# then a silent uninstall takes the folder, the shortcut and the key away.
# A second round leaves a settings file and a CAD-mode drawing in the folder:
# the uninstall keeps both (and the folder), and takes the rest.
#
#   tools/try-windows-installer.sh [SETUP-EXE]    (WINEPREFIX as tools/wine-run)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
setup=${1:-build-windows/dist/rimtext-setup-x64.exe}
export WINEPREFIX=${WINEPREFIX:-$PWD/build-windows/wine-prefix}
# No menu entries of the Linux desktop for the shortcut the installer makes.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=};winemenubuilder.exe=d"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Rimtext'
status=0
ok() { echo "installer: $1: ok"; }
fail() { echo "installer: $1: FAILED"; status=1; }
# report NAME: ok or FAILED as the last command went.
report() { if (($? == 0)); then ok "$1"; else fail "$1"; fi; }

[[ -f $setup ]] || { echo "installer: $setup is not made"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unix_folder() { winepath -u "$(tools/wine-run cmd /c echo "%$1%" </dev/null 2>/dev/null | tr -d '\r')" 2>/dev/null; }
local_appdata=$(unix_folder LOCALAPPDATA)
appdata=$(unix_folder APPDATA)
[[ -d $local_appdata && -d $appdata ]] || { echo "installer: the prefix's user folders are not found"; exit 1; }
folder=$(realpath -m "$local_appdata/Programs/Rimtext")
shortcut="$(realpath -m "$appdata")/Microsoft/Windows/Start Menu/Programs/Rimtext 袋文字.lnk"
# A value of the key as reg export writes it (UTF-16, whatever the console's
# code page: reg query would print the Japanese name as question marks).
key_value() {
  rm -f "$scratch/key.reg"
  tools/wine-run reg export "$key" "$(winepath -w "$scratch/key.reg" 2>/dev/null)" /y </dev/null >/dev/null 2>&1
  [[ -f $scratch/key.reg ]] && iconv -f UTF-16 -t UTF-8 "$scratch/key.reg" | tr -d '\r' | sed -n "s/^\"$1\"=//p"
}
key_there() { tools/wine-run reg query "$key" </dev/null >/dev/null 2>&1; }
install() {
  if tools/wine-run "$setup" /S </dev/null >/dev/null 2>&1 && [[ -f $folder/rimtext.exe && -f $folder/rimtext-cli.exe &&
    -f $folder/README.md && -f $folder/licenses/harfbuzz.txt && -f $folder/uninstall.exe ]]; then
    ok "silent install into $folder"
  else
    fail "silent install into $folder"
  fi
}
# The uninstaller copies itself away and returns at once; its copy does the
# work. Waits (up to a minute) for the key to go, then for the folder's
# programs to.
uninstall() {
  tools/wine-run "$folder/uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller starts"
  local until=$((SECONDS + 60))
  while ((SECONDS < until)); do
    if ! key_there && [[ ! -e $folder/uninstall.exe ]]; then
      return 0
    fi
    sleep 0.5
  done
}

install
if tools/wine-run "$folder/rimtext-cli.exe" --font "DejaVu Sans" -o "$(winepath -w "$scratch/A.dxf" 2>/dev/null)" A </dev/null \
  >/dev/null 2>&1 && [[ -s $scratch/A.dxf ]]; then
  ok "the installed rimtext-cli.exe writes a file"
else
  fail "the installed rimtext-cli.exe writes a file"
fi
[[ -f $shortcut ]]
report "Start-menu shortcut \"Rimtext 袋文字\""
version=$(cat build-windows/rimtext-version.txt 2>/dev/null)
# reg export's quoting: \" and \\.
uninstaller=$(winepath -w "$folder" 2>/dev/null | sed 's/\\/\\\\/g')\\\\uninstall.exe
[[ $(key_value DisplayName) == '"Rimtext 袋文字"' && $(key_value DisplayVersion) == "\"$version\"" &&
  $(key_value UninstallString) == "\"\\\"$uninstaller\\\"\"" ]]
report "uninstall key (DisplayName, DisplayVersion $version, UninstallString)"
uninstall
[[ ! -e $folder ]]
report "silent uninstall takes the folder away"
[[ ! -e $shortcut ]]
report "silent uninstall takes the shortcut away"
! key_there
report "silent uninstall takes the key away"

# The user's settings and last CAD-mode drawing outlive an uninstall.
install
printf 'settings\r\n' >"$folder/rimtext.ini"
printf 'drawing\r\n' >"$folder/rimtext.dxf"
: >"$folder/rimtext.dxf.lock"
uninstall
if [[ -f $folder/rimtext.ini && -f $folder/rimtext.dxf && ! -e $folder/rimtext.dxf.lock && ! -e $folder/rimtext.exe &&
  ! -e $folder/licenses && ! -e $shortcut ]] && ! key_there; then
  ok "uninstall keeps rimtext.ini and rimtext.dxf, takes the rest"
else
  fail "uninstall keeps rimtext.ini and rimtext.dxf, takes the rest"
fi
rm -rf "$folder"
exit "$status"
