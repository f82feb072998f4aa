#!/usr/bin/env bash
# Installs the Windows installer silently under Wine, in a fresh prefix of its own, and checks that:
#   - it puts exactly the portable zip's files in place (byte for byte), the uninstaller, the
#     Start-menu links and the uninstall key in the 64-bit registry, and nothing else;
#   - the validator passes the installed bundle, and the installed bundle, hosted by the installed
#     renderer, renders exactly what the renderer's built-in processor renders;
#   - the silent uninstall, run as the registry's QuietUninstallString says, leaves the prefix as
#     it was before.
#   installer_check.sh SCRATCH_PARENT CMAKE INSTALLER ZIP VALIDATOR [VALIDATOR_OPTION...]
#   (OSTREL_VERSION in the environment: the version the installer must register)
set -euo pipefail
scratch_parent=$1
cmake=$2
installer=$3
zip=$4
validator=$5
shift 5
validator_options=("$@")

# Debian's wine64 package puts its loader and server off the PATH.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

mkdir -p "$scratch_parent"
work=$(mktemp -d "$scratch_parent/installer-check.XXXXXX")
export WINEPREFIX=$work/prefix
export HOME=$work/home
export WINEDEBUG=-all
# No Linux menu entries from the Start-menu links, no offer to fetch .NET or HTML engines.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
mkdir -p "$HOME"
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

drive_c=$WINEPREFIX/drive_c
app_dir="Program Files/Larkfen Audio/Ostrel"
bundle_dir="Program Files/Common Files/VST3/Ostrel.vst3"
menu_dir="ProgramData/Microsoft/Windows/Start Menu/Programs/Ostrel"
app_win='C:\Program Files\Larkfen Audio\Ostrel'
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ostrel'

# Every file and folder below drive_c, except the user's temporary folder: the uninstaller runs
# from a copy of itself there, which Windows removes at the next restart.
listing() {
    (cd "$drive_c" && find . -path './users/*/Temp' -prune -o -print | LC_ALL=C sort)
}

start=$SECONDS
"$wine" wineboot -i >/dev/null 2>&1
"$wineserver" -w
listing >"$work/before.txt"
echo "fresh prefix: $((SECONDS - start)) s"

# What the installer should add: the zip's files, the bundle in the VST3 folder and the rest in
# the program folder, with the uninstaller and the Start-menu links.
mkdir "$work/zip"
(cd "$work/zip" && "$cmake" -E tar xf "$zip")
package=$(basename "$zip" .zip)
[ "$(ls -A "$work/zip")" = "$package" ] || fail "the zip does not unpack into one folder, $package/"
{
    cat "$work/before.txt"
    (cd "$work/zip/$package" && find . -mindepth 1) | while read -r path; do
        case $path in
            ./Ostrel.vst3*) echo "./Program Files/Common Files/VST3/${path#./}" ;;
            *) echo "./$app_dir/${path#./}" ;;
        esac
    done
    echo "./Program Files/Common Files/VST3"
    echo "./Program Files/Larkfen Audio"
    echo "./$app_dir"
    echo "./$app_dir/uninstall.exe"
    echo "./$menu_dir"
    for link in "Ostrel" "Ostrel Manual" "Uninstall Ostrel"; do
        echo "./$menu_dir/$link.lnk"
    done
} | LC_ALL=C sort -u >"$work/expected.txt"

# --- Silent install ---------------------------------------------------------------------------

start=$SECONDS
"$wine" "$installer" /S || fail "the silent install exited with $?"
"$wineserver" -w
echo "silent install: $((SECONDS - start)) s"

listing >"$work/installed.txt"
if ! diff -u "$work/expected.txt" "$work/installed.txt"; then
    fail "the installed files differ from the zip's (above: - missing, + unexpected)"
fi

(cd "$work/zip/$package" && find . -type f) | while read -r path; do
    case $path in
        ./Ostrel.vst3/*) installed="$drive_c/Program Files/Common Files/VST3/${path#./}" ;;
        *) installed="$drive_c/$app_dir/${path#./}" ;;
    esac
    cmp -s "$work/zip/$package/$path" "$installed" || echo "$path"
done >"$work/differing.txt"
if [ -s "$work/differing.txt" ]; then
    fail "installed files differ from the zip's: $(tr '\n' ' ' <"$work/differing.txt")"
fi
[ -f "$drive_c/$bundle_dir/Contents/x86_64-win/Ostrel.vst3" ] || fail "no VST3 module in the bundle"

# A link holds its target's path, in ANSI or UTF-16 characters.
check_link() {
    local file="$drive_c/$menu_dir/$1.lnk" target="$app_win\\$2"
    { strings -a "$file" && strings -a -el "$file"; } >"$work/link.txt" 2>/dev/null || true
    grep -qxF "$target" "$work/link.txt" || fail "the Start-menu link \"$1\" does not point to $target"
}
check_link "Ostrel" "Ostrel.exe"
check_link "Ostrel Manual" "manual.html"
check_link "Uninstall Ostrel" "uninstall.exe"

# The uninstall key, in the 64-bit view (reg.exe is the 64-bit program here) and not in the
# 32-bit one.
"$wine" reg query "$key" /reg:64 | tr -d '\r' >"$work/key.txt" || fail "no uninstall key in the registry"
check_value() {
    grep -qxF "    $1    REG_SZ    $2" "$work/key.txt" || fail "the uninstall key's $1 is not: $2"
}
check_value DisplayName "Ostrel"
check_value Publisher "Larkfen Audio"
check_value DisplayVersion "${OSTREL_VERSION:?}"
check_value InstallLocation "$app_win"
check_value UninstallString "\"$app_win\\uninstall.exe\""
check_value QuietUninstallString "\"$app_win\\uninstall.exe\" /S"
if "$wine" reg query "$key" /reg:32 >/dev/null 2>&1; then
    fail "the uninstall key is in the 32-bit registry view"
fi

# --- The installed bundle renders ------------------------------------------------------------

# The renderer keeps its presets below %APPDATA%, which Wine sets for every program it starts:
# a batch file points it at a scratch folder, so only the installer changes the prefix.
cd "$work"
mkdir appdata
printf '@echo off\r\nset APPDATA=%%~dp0appdata\r\n"%s\\ostrel-render.exe" %%*\r\n' "$app_win" >render.bat
render() {
    "$wine" cmd /c "$("$wine" winepath -w "$work/render.bat" 2>/dev/null)" "$@" >/dev/null
}
render_case() {
    local name=$1
    shift
    render --float "$@" -o "builtin-$name.wav" || fail "$name: the installed renderer failed"
    render --float "$@" --plugin 'C:\Program Files\Common Files\VST3\Ostrel.vst3' -o "bundle-$name.wav" ||
        fail "$name: the installed renderer failed to render through the installed bundle"
    if cmp -s "builtin-$name.wav" "bundle-$name.wav"; then
        echo "$name: the installed bundle renders what the built-in processor renders"
    else
        fail "$name: the installed bundle's output differs from the built-in processor's"
    fi
}
render_case defaults
render_case hard-8x-driven --set mode=1 --set oversampling=3 --set input=9

# The validator on the installed bundle, with the same scratch %APPDATA% as the renders. Every
# option is quoted in the batch file, where "|" would otherwise start a pipe.
quoted=""
for option in "${validator_options[@]}" 'C:\Program Files\Common Files\VST3\Ostrel.vst3'; do
    quoted="$quoted \"$option\""
done
printf '@echo off\r\nset APPDATA=%%~dp0appdata\r\n"%s"%s\r\n' "$("$wine" winepath -w "$validator" 2>/dev/null)" "$quoted" >validate.bat
if "$wine" cmd /c "$("$wine" winepath -w "$work/validate.bat" 2>/dev/null)" >validate.txt 2>&1; then
    echo "the validator passes the installed bundle"
else
    cat validate.txt
    fail "the validator fails the installed bundle"
fi
"$wineserver" -w

# --- Silent uninstall, as Windows runs it ----------------------------------------------------

quiet=$(sed -n 's/^    QuietUninstallString    REG_SZ    //p' "$work/key.txt")
uninstaller=$(printf '%s\n' "$quiet" | sed -n 's/^"\(.*\)" \/S$/\1/p')
start=$SECONDS
if [ -n "$uninstaller" ]; then
    "$wine" "$uninstaller" /S || fail "the silent uninstall exited with $?"
    # The uninstaller hands over to its copy in the temporary folder: wait for that one too.
    "$wineserver" -w
fi
echo "silent uninstall: $((SECONDS - start)) s"

listing >"$work/after.txt"
if ! diff -u "$work/before.txt" "$work/after.txt"; then
    fail "the uninstall left the prefix different from before the install (above)"
fi
if "$wine" reg query "$key" /reg:64 >/dev/null 2>&1; then
    fail "the uninstall key is still in the registry"
fi
if grep -qi larkfen "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg"; then
    fail "the registry still names Larkfen Audio: $(grep -i larkfen "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg")"
fi

if [ $failures -eq 0 ]; then
    echo "installer check passed"
fi
[ $failures -eq 0 ]
