# Sourced by the checks that compare the Windows renderer under Wine with the Linux renderer.
# Takes their arguments, EMULATOR... -- WINDOWS_RENDERER LINUX_RENDERER, into emulator (an array),
# windows_renderer and linux_renderer; exits 77 (skipped) when the Linux renderer has not been
# built; then works in a scratch folder, which is also HOME, removed on exit.

emulator=()
while [ "$1" != "--" ]; do
    emulator+=("$1")
    shift
done
windows_renderer=$2
linux_renderer=$3

if [ ! -x "$linux_renderer" ]; then
    echo "no Linux renderer at $linux_renderer (scripts/build.sh ostrel_render makes it)"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME=$work

# A Linux path as Wine's drive Z: names it.
windows_path() { echo "Z:${1//\//\\}"; }
