#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need, and nothing when they are all present.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev pkg-config lld
    libgtest-dev libgmock-dev libbenchmark-dev
    libsdl2-dev libstb-dev libjpeg-dev libimgui-dev libvorbis-dev
    libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
    libavcodec-dev libavformat-dev libswscale-dev libswresample-dev libavutil-dev
    fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
