#!/usr/bin/env bash
# Removes an installation of Ostrel.
#   scripts/uninstall.sh               what scripts/install.sh installed for the current user
#   scripts/uninstall.sh --prefix P    what `cmake --install build --prefix P` installed into P
set -euo pipefail

# Earlier versions installed the Standalone application as "Ostrel"; that name is removed too.
if [ $# -eq 2 ] && [ "$1" = "--prefix" ]; then
    targets=("$2/lib/vst3/Ostrel.vst3" "$2/lib/lv2/Ostrel.lv2" "$2/bin/ostrel" "$2/bin/Ostrel" "$2/bin/ostrel-render"
        "$2/share/applications/ostrel.desktop" "$2/share/icons/hicolor/scalable/apps/ostrel.svg"
        "$2/share/man/man1/ostrel.1.gz" "$2/share/man/man1/ostrel-render.1.gz" "$2/share/doc/ostrel")
elif [ $# -eq 0 ]; then
    targets=("$HOME/.vst3/Ostrel.vst3" "$HOME/.lv2/Ostrel.lv2" "$HOME/.local/bin/ostrel" "$HOME/.local/bin/Ostrel"
        "$HOME/.local/bin/ostrel-render" "$HOME/.local/share/man/man1/ostrel-render.1.gz")
else
    echo "usage: $0 [--prefix PREFIX]" >&2
    exit 2
fi

for target in "${targets[@]}"; do
    if [ -e "$target" ]; then
        rm -rf "$target"
        echo "Removed $target"
    fi
done
