#!/usr/bin/env bash
# Runs a Windows program of a cross build under Wine: wine-run.sh BUILD_DIR PROGRAM [ARG...].
# The Wine prefix is private to the build (BUILD_DIR/wineprefix, made on first use), and HOME is a
# scratch folder, so neither the user's own Wine prefix nor their home folder is touched. Windows
# programs with windows need an X display (run under xvfb-run -a).
set -euo pipefail
build_dir=$1
shift

# Debian's wine64 package puts its loader and server off the PATH.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

export WINEPREFIX=$build_dir/wineprefix
export WINEDEBUG=-all
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home

# One prefix for concurrent runs: the first makes it, under a lock.
exec 9>"$build_dir/wineprefix.lock"
flock 9
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot -i >/dev/null 2>&1
    "$wineserver" -w
fi
flock -u 9

"$wine" "$@"
