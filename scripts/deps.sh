#!/usr/bin/env bash
# Installs the Debian packages the project needs; only what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang clang-format lld
  zlib1g-dev libdeflate-dev libcurl4-openssl-dev libjsoncpp-dev libstb-dev libxml2-dev
  libvorbis-dev libsdl2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libpng-dev libjpeg-dev libfreetype-dev libfontconfig-dev
  libgtest-dev libgmock-dev libbenchmark-dev libboost-graph-dev libcpp-httplib-dev uuid-dev
  libsqlite3-dev libssl-dev tzdata
  fonts-dejavu-core fonts-linuxlibertine fonts-wqy-zenhei
  xvfb xauth xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
