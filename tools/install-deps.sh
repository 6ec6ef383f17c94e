#!/bin/bash
# Installs the Debian packages that building, running and testing Rimtext
# need, and enables Debian's source lists so that the build can take
# LibreCAD's plugin headers from its source package; does nothing when all
# is in place.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ccache clang-format
  libfreetype-dev libharfbuzz-dev libfontconfig-dev libpolyclipping-dev
  libpng-dev zlib1g-dev libbrotli-dev
  fonts-ipafont-mincho fonts-ipafont-gothic fonts-dejavu-core fonts-noto-cjk fonts-inter-variable
  fonts-liberation2
  qt6-base-dev libgl-dev qt6-translations-l10n
  libsimpleini-dev libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-ezdxf python3-fonttools python3-matplotlib python3-pil poppler-utils
  xvfb xauth librsvg2-bin time
  librecad librecad-data xdotool
  qtbase5-dev qtbase5-dev-tools dpkg-dev
  clang libclang-rt-14-dev
)

# With --windows, also what the Windows build and its tests need: the
# MinGW-w64 cross compiler, Wine, and the sources of the Japanese locale
# (the settings tests make it for the code page of a Japanese Windows);
# Wine's fonts (Marlett draws the title bars' buttons) for the window's
# tests and screenshot; NSIS for the installer.
if [[ ${1:-} == --windows ]]; then
  PACKAGES+=(g++-mingw-w64-x86-64-posix wine64 wine locales fonts-wine nsis)
fi

if [[ $(id -u) -ne 0 ]]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive

# The source lists, written beside Debian's own binary lists with the same
# archives, suites and keys: the deb822 file of Debian 12 or a classic
# sources.list. Only Debian's own lists: other archives may have no sources.
SOURCE_LIST_DIR=/etc/apt/sources.list.d
enable_source_lists() {
  if apt-cache showsrc librecad 2>/dev/null | grep -q '^Package: librecad'; then
    return 0
  fi
  local deb822=$SOURCE_LIST_DIR/debian.sources classic=/etc/apt/sources.list wrote=
  if [[ -f $deb822 ]]; then
    # Each stanza that serves binaries again, as a stanza of sources.
    awk '
      function flush() {
        if (binaries && enabled) printf "%s\n", stanza
        stanza = ""; binaries = 0; enabled = 1
      }
      BEGIN { enabled = 1 }
      /^[[:space:]]*$/ { flush(); next }
      /^[[:space:]]*#/ { next }
      $1 == "Types:" {
        for (i = 2; i <= NF; i++) if ($i == "deb") binaries = 1
        stanza = stanza "Types: deb-src\n"; next
      }
      $1 == "Enabled:" && $2 == "no" { enabled = 0 }
      { stanza = stanza $0 "\n" }
      END { flush() }
    ' "$deb822" | $SUDO tee $SOURCE_LIST_DIR/rimtext-deb-src.sources >/dev/null
    wrote=1
  fi
  if [[ -f $classic ]] && grep -Eq '^deb[[:space:]]' "$classic"; then
    sed -En 's/^deb([[:space:]])/deb-src\1/p' "$classic" | $SUDO tee $SOURCE_LIST_DIR/rimtext-deb-src.list >/dev/null
    wrote=1
  fi
  if [[ -z $wrote ]]; then
    echo "No Debian source list to mirror: the LibreCAD plugin will be skipped." >&2
    return 0
  fi
  $SUDO apt-get update -qq || echo "apt-get update failed: the LibreCAD plugin may be skipped." >&2
}

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
enable_source_lists
