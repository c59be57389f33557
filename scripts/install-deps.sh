#!/usr/bin/env bash
# Installs the Debian packages Zorbel needs to build, test and run.
set -euo pipefail
packages=(
  g++ cmake make pkg-config
  libsqlite3-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-qpa-plugins libxcb-cursor0
  fonts-liberation fonts-liberation2 fontconfig
  xvfb xauth x11-utils xdotool
)
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
