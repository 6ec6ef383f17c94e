#!/bin/bash
# Installs the Debian packages that building, running and testing Rimtext
# need; does nothing when all are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ccache
  libfreetype-dev libharfbuzz-dev libfontconfig-dev libpolyclipping-dev
  fonts-ipafont-mincho fonts-ipafont-gothic fonts-dejavu-core fonts-noto-cjk fonts-inter-variable
  fonts-liberation2
  qt6-base-dev libgl-dev qt6-translations-l10n
  libsimpleini-dev libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-ezdxf python3-fonttools python3-matplotlib python3-pil poppler-utils
  xvfb xauth librsvg2-bin time
  librecad librecad-data xdotool
)

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
