#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tessel need, only those missing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache lld clang libclang-rt-14-dev
    juce-modules-source
    libfmt-dev librange-v3-dev libmsgsl-dev zlib1g-dev libexpat1-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxtst-dev libxi-dev libxkbcommon-dev
    xvfb xauth x11-utils openbox
    jackd2
    mda-lv2 lv2-dev synthv1-lv2
    fonts-lato fonts-dejavu-core
    libsdbus-c++-dev dbus python3-dbusmock
    libcurl4-openssl-dev ca-certificates libssl-dev openssl
    desktop-file-utils
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
