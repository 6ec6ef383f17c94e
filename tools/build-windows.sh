#!/bin/bash
# Cross-builds the Windows build with Debian's MinGW-w64 into build-windows/
# and runs its tests under Wine, in a Wine prefix made fresh for the run
# (build-windows/wine-prefix), then sets the code pages of the Windows
# conversion calls beside iconv's, GDI's glyphs beside FreeType's, and
# rimtext-cli.exe's files beside rimtext-cli's, where the Linux build is
# there. Installs what is missing. The executables land in
# build-windows/bin (rimtext.exe, the Win32 window, among them).
#
#   tools/build-windows.sh [--no-tests]
#   tools/build-windows.sh --tests-only    the tests of what is built
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ${1:-} != --tests-only ]]; then
  tools/install-deps.sh --windows

  cmake -S . -B build-windows --toolchain cmake/MinGW-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRIMTEXT_WARNINGS_AS_ERRORS=ON -DRIMTEXT_BUILD_APP=OFF -DRIMTEXT_BUILD_BENCH=OFF
  cmake --build build-windows -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
  # What a Windows user unpacks: build-windows/dist/rimtext-windows-x64.zip.
  tools/make-windows-dist.sh build-windows

  if [[ ${1:-} == --no-tests ]]; then
    exit 0
  fi
fi
# The window's tests show windows, so the whole run has one display: Wine's
# desktop takes the display of the first program that needs one and keeps
# it while the server lives. Without one (CI), a virtual one.
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --tests-only
fi
# A prefix of the run's own: nothing a user or an earlier run left in it.
export WINEPREFIX=$PWD/build-windows/wine-prefix
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
tools/wine-run --prepare
# One server for the whole run. Left to itself, the server ends a few seconds
# after its last program, and a test that starts in that moment can fail to
# reach it (seen as a test that fails at once with no output).
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# The new server's first program starts Wine's own background processes,
# which then hold that program's output open as long as the server lives:
# ctest, listing a test program's tests, would wait for that output to end
# until its discovery timeout. A first program that writes nowhere.
tools/wine-run cmd /c exit </dev/null >/dev/null 2>&1 || true
# No list of failed tests from an earlier run: when this run fails before
# any test has run (a test program that cannot be listed), there is nothing
# to run once more, and the run fails.
rm -f build-windows/Testing/Temporary/LastTestsFailed*.log
status=0
if ! ctest --test-dir build-windows --output-on-failure -j"$(nproc)" --timeout 300; then
  # Under Wine, a test has been seen to fail at once, in a few hundredths of a
  # second and without a line of output, about one run in fifteen: Wine not
  # starting the program, not the test failing. What failed runs once more,
  # alone; a test that fails again fails the build.
  echo "windows: running the failed tests once more"
  if compgen -G "build-windows/Testing/Temporary/LastTestsFailed*.log" >/dev/null; then
    ctest --test-dir build-windows --output-on-failure --rerun-failed --timeout 300 || status=1
  else
    echo "windows: no test failed, yet the run did: it did not get to run them"
    status=1
  fi
fi

# The code pages of both systems, character by character, where the Linux
# build is there to set beside.
if [[ -x build/bin/codepage_table ]]; then
  tables=$(mktemp -d)
  build/bin/codepage_table "$tables/linux.txt" &&
    tools/wine-run build-windows/bin/codepage_table.exe "$tables/windows.txt" &&
    /usr/bin/python3 tests/platform/compare_codepage_tables.py "$tables/linux.txt" "$tables/windows.txt" \
      tests/platform/codepage-differences.txt || status=1
  rm -rf "$tables"
else
  echo "code pages: build/bin/codepage_table is not built (build the Linux tree first); not compared"
fi

# The glyphs of GDI beside FreeType's on the same TrueType faces, the known
# differences of each face let through (tests/platform/glyph-differences.txt).
if [[ -x build/bin/glyph_table ]]; then
  tables=$(mktemp -d)
  printf '%s' "AgS袋あ鬱OABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%&@.,?!文字図面カタカナ漢字、。⌀" \
    >"$tables/characters"
  for face in "IPAGothic" "IPAGothic|bold" "IPAMincho" "IPAMincho|bold" "DejaVu Sans" "DejaVu Sans|bold" \
    "Liberation Sans"; do
    name=${face%%|*} style=
    [[ $face == *"|"* ]] && style=${face#*|}
    # shellcheck disable=SC2086 # no style is no word
    build/bin/glyph_table "$name" $style <"$tables/characters" >"$tables/linux.txt" &&
      tools/wine-run build-windows/bin/glyph_table.exe "$name" $style <"$tables/characters" >"$tables/windows.txt" &&
      echo -n "$face: " &&
      /usr/bin/python3 tests/platform/compare_glyph_tables.py "$tables/linux.txt" "$tables/windows.txt" \
        --face "$face" --known tests/platform/glyph-differences.txt || status=1
  done
  rm -rf "$tables"
else
  echo "glyphs: build/bin/glyph_table is not built (build the Linux tree first); not compared"
fi
# rimtext-cli.exe beside rimtext-cli on the same texts and settings, and at
# the system's boundary (file names, the console, pipes, mistakes).
if [[ -x build/bin/rimtext-cli && -f build-windows/bin/rimtext-cli.exe ]]; then
  /usr/bin/python3 tests/cli/compare_windows_cli.py build/bin/rimtext-cli build-windows/bin/rimtext-cli.exe \
    --jobs 6 || status=1
else
  echo "windows cli: build/bin/rimtext-cli or build-windows/bin/rimtext-cli.exe is not built; not compared"
fi
# The zip as a user gets it: unpacked alone, away from the build, its
# programs start and write a file.
dist=build-windows/dist/rimtext-windows-x64.zip
if [[ -f $dist ]]; then
  unpacked=$(mktemp -d)
  /usr/bin/python3 -m zipfile -e "$dist" "$unpacked" &&
    [[ -f $unpacked/rimtext/rimtext.exe && -f $unpacked/rimtext/README.md && -d $unpacked/rimtext/licenses ]] &&
    tools/wine-run "$unpacked/rimtext/rimtext-cli.exe" --font "DejaVu Sans" -o "$unpacked/A.dxf" A </dev/null &&
    [[ -s $unpacked/A.dxf ]] && echo "dist: $dist unpacked alone writes a file: ok" ||
    { echo "dist: $dist does not work unpacked alone"; status=1; }
  rm -rf "$unpacked"
else
  echo "dist: $dist is not made"; status=1
fi
# The installer as a user runs it: installed silently, the installed
# rimtext-cli.exe writes a file, uninstalled silently and cleanly.
tools/try-windows-installer.sh build-windows/dist/rimtext-setup-x64.exe || status=1
exit "$status"
