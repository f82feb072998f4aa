#!/usr/bin/env bash
# Sets up the machine, builds Ostrel with its tests and runs every test. GUI-capable tests need an
# X display, so the whole run happens under a virtual one. Then the Windows cross-build and its
# tests under Wine run (scripts/build-windows.sh; OSTREL_WINDOWS=0 leaves them out), and the
# sanitizer builds, the stress test and the fuzzers (scripts/test-hardening.sh; OSTREL_HARDENING=0
# leaves them out).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --tests
scripts/check-format.sh
scripts/build.sh

xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build --output-on-failure -j1

# The Windows tests compare the Windows programs with the Linux build above.
if [ "${OSTREL_WINDOWS:-1}" != 0 ]; then
    scripts/build-windows.sh
    xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build-windows --output-on-failure -j1
fi

if [ "${OSTREL_HARDENING:-1}" != 0 ]; then
    scripts/test-hardening.sh
fi
