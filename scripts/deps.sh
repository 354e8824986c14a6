#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need; nothing else is downloaded.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git clang
  libsdl2-dev libepoxy-dev libopenal-dev libgtk-3-dev libsndfile1-dev zlib1g-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcrypto++-dev libenet-dev
  libgl1-mesa-dri libegl-mesa0 libgles2 libopenal1
  xvfb xauth
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
