#!/usr/bin/env bash
# Installs the Debian packages Zorbel needs to build, test and run; when every
# one of them is installed already, apt is not touched at all.
set -euo pipefail
packages=(
  g++ cmake make pkg-config
  libsqlite3-dev sqlite3 nlohmann-json3-dev liblua5.4-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-qpa-plugins libxcb-cursor0
  fonts-liberation fonts-liberation2 fontconfig libfontconfig-dev
  xvfb xauth x11-utils x11-apps xdotool
  dbus at-spi2-core python3-pyatspi
  clang libclang-rt-14-dev
  python3 python3-dbf dbview poppler-utils desktop-file-utils man-db
  postgresql libpq-dev
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
