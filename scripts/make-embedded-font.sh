#!/usr/bin/env bash
# Remakes the embedded font data, resources/DejaVuSans.typeface and resources/DejaVuSans-Bold.typeface,
# from Debian's fonts-dejavu-core with the generator in cmake/embedded-font (built in ./build).
# The test EmbeddedFont.MatchesDejaVuFiles fails while the committed data is not what this makes.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh ostrel_embedded_font > /dev/null

for face in DejaVuSans DejaVuSans-Bold; do
    build/cmake/embedded-font/ostrel_embedded_font "/usr/share/fonts/truetype/dejavu/$face.ttf" "resources/$face.typeface"
done
