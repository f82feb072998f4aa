#!/usr/bin/env bash
# Installs the Debian packages Ostrel needs, and any further packages named as arguments
# (scripts/build-windows.sh names the Windows toolchain's). Idempotent: packages that are already
# present are skipped, and the package lists are refreshed only when something is missing.
#   scripts/setup.sh [--tests] [PACKAGE...]
# The one list of both sets:
#   build   what building the plug-in formats, the renderer and the Debian package needs: the
#           compiler, CMake, the framework's modules and the libraries they link
#           (scripts/install.sh, scripts/package.sh);
#   tests   with --tests, also what only the tests, the host test beds, the cross-builds and the
#           sanitizer builds use (scripts/test.sh, and so .ci/run).
set -euo pipefail

build_packages=(
    build-essential cmake pkg-config
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev libebur128-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libasound2-dev libgl-dev libjack-jackd2-dev
    lv2-dev
)

test_packages=(
    git python3 file groff-base lintian
    libxtst-dev
    liblilv-dev lilv-utils sordi ffmpeg lv2file ardour audacity jalv jackd2
    x11-utils x11-xserver-utils xdotool imagemagick xvfb xauth
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core fonts-liberation2
    clang-format-14
    clang libclang-rt-14-dev
    g++-aarch64-linux-gnu qemu-user
)

packages=("${build_packages[@]}")

if [ "${1:-}" = --tests ]; then
    packages+=("${test_packages[@]}")
    shift
fi

packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
