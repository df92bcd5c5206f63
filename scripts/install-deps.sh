#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the tools need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  firebird-dev firebird3.0-server-core firebird3.0-utils firebird3.0-server
  libboost-dev libgtest-dev libgmock-dev
  libzip-dev libpugixml-dev libgsf-1-dev libexpat1-dev libxlsxwriter-dev
  fonts-dejavu-core fonts-liberation2
  dpkg-dev file lintian librsvg2-bin desktop-file-utils man-db
  qt6-translations-l10n
  clang-format python3
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
