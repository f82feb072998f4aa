#!/usr/bin/env bash
# Cross-builds Ostrel for 64-bit Windows in ./build-windows with Debian's MinGW-w64 toolchain.
#
# 1. Installs the Debian packages it needs (scripts/setup.sh) and adds a deb-src entry for the main
#    archive.
# 2. Builds the third-party libraries that Debian does not ship for Windows, statically, from
#    Debian's source packages (checked against their .dsc) into build-windows/deps/prefix. A
#    library is built again only when its pinned version changes (build-windows/deps/stamps/).
# 3. Configures the project with the "windows" preset of CMakePresets.json (the toolchain file
#    cmake/toolchains/mingw-w64-x86_64.cmake) and builds it.
#
#   scripts/build-windows.sh              everything the Windows build has
#   scripts/build-windows.sh TARGET...    only these targets (and what they need)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# --- Build machine packages -------------------------------------------------------------------

# Those of the Linux build (the Windows tests compare against it) and the Windows toolchain's.
scripts/setup.sh ninja-build dpkg-dev g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev \
    wine64 x11-utils xdotool imagemagick nsis cmark-gfm

# The main archive's sources, as a copy of its binary entry. (The security archive's sources are not
# reachable, so versions below are pinned to the main archive's.)
src_list=/etc/apt/sources.list.d/ostrel-debian-src.sources
if ! grep -qsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /Types: deb/ && !/security/ { sub(/Types: deb/, "Types: deb-src"); print }' \
            /etc/apt/sources.list.d/debian.sources | $sudo tee "$src_list" >/dev/null
    else
        grep -E '^deb\s' /etc/apt/sources.list | grep -v security | sed 's/^deb\s/deb-src /' |
            $sudo tee "${src_list%.sources}.list" >/dev/null
    fi
    $sudo apt-get update -qq
fi

# --- Third-party libraries --------------------------------------------------------------------

build_dir=$root/build-windows
deps=$build_dir/deps
prefix=$deps/prefix
toolchain=$root/cmake/toolchains/mingw-w64-x86_64.cmake
mkdir -p "$deps/src" "$deps/build" "$deps/stamps" "$prefix"
export OSTREL_WINDOWS_DEPS_PREFIX=$prefix

# Fetches NAME=VERSION's source package into $deps/src/NAME and unpacks it to $deps/src/NAME/tree.
# dpkg-source checks every file against the checksums in the .dsc and fails on a mismatch.
fetch_source() {
    local name=$1 version=$2 orig_only=${3:-}
    local dir=$deps/src/$name
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ -z "$orig_only" ]; then
        (cd "$dir" && apt-get source --download-only -qq "$name=$version")
        dpkg-source -x "$dir"/*.dsc "$dir/tree"
    else
        # Only the .dsc and the upstream tarball can be fetched (see the table below): check the
        # tarball against the .dsc's SHA-256 ourselves and unpack it.
        (cd "$dir" && apt-get source --download-only -qq "$name=$version") || true
        local dsc tarball expected
        dsc=$(echo "$dir"/*.dsc)
        tarball=$(awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 }
                       on && $3 ~ /\.orig\.tar\./ { print $3 }' "$dsc")
        expected=$(awk -v f="$tarball" '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 }
                        on && $3 == f { print $1 }' "$dsc")
        [ -n "$tarball" ] && [ -n "$expected" ] || { echo "no upstream tarball in $dsc" >&2; return 1; }
        echo "$expected  $dir/$tarball" | sha256sum --check --quiet
        mkdir "$dir/tree"
        tar -xf "$dir/$tarball" -C "$dir/tree" --strip-components=1
    fi
}

# Configures, builds and installs a CMake project statically into the prefix.
build_cmake() {
    local name=$1 source=$2
    shift 2
    rm -rf "$deps/build/$name"
    cmake -S "$source" -B "$deps/build/$name" -G Ninja --log-level=WARNING -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DOSTREL_WINDOWS_DEPS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF \
        "$@" >/dev/null
    cmake --build "$deps/build/$name" -j2 >/dev/null
    cmake --install "$deps/build/$name" >/dev/null
}

build_libogg() {
    build_cmake libogg "$1" -DINSTALL_DOCS=OFF
}

build_libvorbis() {
    build_cmake libvorbis "$1"
}

build_flac() {
    build_cmake flac "$1" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON \
        -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
}

build_libjpeg_turbo() {
    build_cmake libjpeg-turbo "$1" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
        -DWITH_TURBOJPEG=OFF
    # The framework defines JPEG_INTERNALS, which needs the internal header too.
    install -m 644 "$1/jpegint.h" "$prefix/include/"
    # The Windows jconfig.h leaves out its "boolean" typedef when the Windows headers came first,
    # but the framework includes jpeglib.h inside its own namespace and needs it declared there.
    # Both declare it as unsigned char, so declaring it always is safe.
    local jconfig=$prefix/include/jconfig.h
    grep -q '^#ifndef __RPCNDR_H__' "$jconfig"
    sed -i '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' "$jconfig"
    ! grep -q '__RPCNDR_H__' "$jconfig"
}

build_libpng1_6() {
    build_cmake libpng1.6 "$1" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
}

build_libebur128() {
    build_cmake libebur128 "$1"
}

build_googletest() {
    build_cmake googletest "$1" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

build_benchmark() {
    # Debian's packaging takes the version from the command line instead of Git tags.
    build_cmake benchmark "$1" -DGIT_VERSION=1.7.1 -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
        -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_INSTALL_DOCS=OFF
}

# Source package, pinned version (the main archive's), and whether only its upstream tarball can
# be fetched: the main archive answers 404 for libebur128_1.2.6-1.debian.tar.xz, whose .dsc and
# upstream tarball it does serve; Debian's packaging of it holds no source changes we need.
# Order matters: libvorbis and flac need libogg.
libraries=(
    "libogg 1.3.5-3"
    "libvorbis 1.3.7-1"
    "flac 1.4.2+ds-2"
    "libjpeg-turbo 1:2.1.5-2"
    "libpng1.6 1.6.39-2+deb12u5"
    "libebur128 1.2.6-1 orig-only"
    "googletest 1.12.1-0.2"
    "benchmark 1.7.1-1"
)

for entry in "${libraries[@]}"; do
    read -r name version orig_only <<<"$entry"
    stamp=$deps/stamps/$name
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then
        continue
    fi
    echo "Building $name $version for Windows"
    start=$SECONDS
    rm -f "$stamp"
    fetch_source "$name" "$version" "$orig_only"
    "build_${name//[-.]/_}" "$deps/src/$name/tree"
    echo "$version" >"$stamp"
    echo "  $name: $((SECONDS - start)) s"
done

# The licences of everything the shipped Windows binaries carry compiled in, for the installer and
# the zip (packaging/windows/Stage.cmake joins them into third-party-licences.txt). Remade on every
# run from the unpacked sources, so a library built before this step existed is covered too.
licences=$deps/licences
rm -rf "$licences"
mkdir -p "$licences"
for name in libogg libvorbis flac libjpeg-turbo libpng1.6 libebur128; do
    tree=$deps/src/$name/tree
    if [ -f "$tree/debian/copyright" ]; then
        cp "$tree/debian/copyright" "$licences/$name.txt"
    else
        cat "$tree/COPYING" >"$licences/$name.txt"
    fi
done
# zlib, the MinGW-w64 runtime and GCC's runtime libraries come from Debian's binary packages.
cp /usr/share/doc/libz-mingw-w64/copyright "$licences/zlib.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$licences/mingw-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$licences/gcc-runtime.txt"

# --- Ostrel -----------------------------------------------------------------------------------

# The "windows" configure preset: the toolchain file, the libraries and licences above, and Debian's
# JUCE package config.
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done

cmake --preset windows
cmake --build "$build_dir" -j2 "${targets[@]}"
