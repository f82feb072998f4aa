#!/usr/bin/env bash
# Builds the Debian package build/package/ostrel_<version>_<architecture>.deb from what it
# installs (the plug-in formats, the renderer, the menu entry, manual pages and documents) and
# checks it with lintian, which must report no error or warning.
# Install it with: sudo apt install ./build/package/ostrel_1.0.0_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."

# The build packages, and what making and checking the package takes beyond them.
scripts/setup.sh file lintian
scripts/build.sh --preset install Ostrel_All ostrel_render ostrel_package_files

rm -f build/package/ostrel_*.deb
(cd build && cpack -G DEB)
deb=$(ls build/package/ostrel_*.deb)

lintian --allow-root --info --fail-on error,warning "$deb"
echo "Built $deb"
