# shellcheck shell=bash
# What the tests that drive Audacity share, sourced by them: a scratch folder with a home folder
# holding a prepared configuration, starting Audacity and its plug-in scan, its scripting pipe, the
# input file and the comparison with the renderer. Audacity is killed on any exit that does not end
# it first, and the scratch folder removed. A test may define
# on_failure (run by fail before it exits). After sourcing, $work is the scratch folder and
# $work/home the home folder that Audacity sees.
#
# The pipe's files are named after the user, whatever the home folder: while another Audacity of
# the same user has them open, audacity_start exits with status 77 (skipped) rather than start.

audacity_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
audacity_pid=
audacity_starts=0
cleanup() {
    exec 3>&- 4<&-
    if [ -n "$audacity_pid" ]; then
        kill -KILL "$audacity_pid" 2> /dev/null
        wait "$audacity_pid" 2> /dev/null
    fi
    # Audacity leaves the files behind: the module makes them twice as Audacity starts.
    if [ "$audacity_starts" -gt 0 ] && ! pipe_in_use; then
        rm -f "$pipe_to" "$pipe_from"
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL: $*"
    declare -F on_failure > /dev/null && on_failure
    # A message box (an unknown preset, say) holds up every command after it: its title shows here.
    if [ -n "$audacity_pid" ]; then
        echo "--- Audacity's windows: $(xdotool search --all --onlyvisible --pid "$audacity_pid" --name . \
            getwindowname %@ 2> /dev/null | paste -sd '|')"
    fi
    for log in "$work"/audacity-*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log") (last lines):"; tail -n 40 "$log"; }
    done
    exit 1
}

[ -n "${DISPLAY:-}" ] || fail "no X display (run the tests under xvfb-run)"

pipe_to=/tmp/audacity_script_pipe.to.$(id -u)
pipe_from=/tmp/audacity_script_pipe.from.$(id -u)

# The module's entry must carry the module file's time, or Audacity asks whether to load it.
script_module=/usr/lib/audacity/modules/mod-script-pipe.so
[ -f "$script_module" ] || fail "no $script_module (Debian's audacity package has it)"

mkdir -p "$work/home/.config/audacity" "$work/temp"
# PrefsVersion and [Version] keep the welcome dialog away, and a temporary folder of its own any
# recovery dialog for another run's projects. An empty project closes without asking to be saved.
# WAV exports are 32-bit float.
cat > "$work/home/.config/audacity/audacity.cfg" << EOF
PrefsVersion=1.1.1r1
[Version]
Major=3
Minor=2
Micro=4
[GUI]
ShowSplashScreen=0
EmptyCanBeDirty=0
[Directories]
TempDir=$work/temp
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$script_module
[ModuleDateTime]
mod-script-pipe=$(date -r "$script_module" +%Y-%m-%dT%H:%M:%S)
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=65542
EOF

pipe_in_use() { # whether any process has the pipe's files open
    local fd
    for fd in /proc/[0-9]*/fd/*; do
        case $(readlink "$fd" 2> /dev/null) in
            "$pipe_to" | "$pipe_from") return 0 ;;
        esac
    done
    return 1
}

audacity_start() { # audacity_start AUDACITY LV2_PATH: starts it, opens its pipe, waits until it listens
    [ -z "$audacity_pid" ] || fail "Audacity is running already"
    if pipe_in_use; then
        echo "another Audacity of this user has the scripting pipe open: not started"
        exit 77
    fi
    # Files left by an Audacity that did not end cleanly would pass for the new instance's.
    rm -f "$pipe_to" "$pipe_from"
    audacity_starts=$((audacity_starts + 1))
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$work/home" LV2_PATH="$2" \
        "$1" > "$work/audacity-$audacity_starts.log" 2>&1 &
    audacity_pid=$!

    # The module makes the files as it loads; opened read-write, they never wait for the other
    # end. Audacity loses a command that comes before its window shows (after the plug-in scan of
    # a first start), so none is sent before.
    local deadline=$((SECONDS + 120))
    until [ -p "$pipe_to" ] && [ -p "$pipe_from" ]; do
        kill -0 "$audacity_pid" 2> /dev/null || fail "Audacity ended before making its scripting pipe"
        [ "$SECONDS" -lt "$deadline" ] || fail "Audacity made no scripting pipe within 120 s"
        sleep 0.1
    done
    exec 3<> "$pipe_to" 4<> "$pipe_from"
    deadline=$((SECONDS + 300))
    until xdotool search --all --onlyvisible --pid "$audacity_pid" --name '^Audacity$' > /dev/null 2>&1; do
        kill -0 "$audacity_pid" 2> /dev/null || fail "Audacity ended before showing its window"
        [ "$SECONDS" -lt "$deadline" ] || fail "Audacity showed no window within 300 s"
        sleep 0.1
    done
}

# Sends a command and waits up to TIMEOUT seconds (default 60) for its whole answer, which ends
# with a "BatchCommand finished: STATUS" line and an empty line. Sets `reply` to the lines before
# those and `status` to STATUS; succeeds when that is OK.
audacity_send() { # audacity_send COMMAND [TIMEOUT]
    local deadline=$((SECONDS + ${2:-60})) line partial='' complete=''
    reply='' status=''
    printf '%s\n' "$1" >&3
    while [ -z "$complete" ] && [ "$SECONDS" -lt "$deadline" ]; do
        if IFS= read -r -t 1 line <&4; then
            line=$partial$line partial=''
            if [ -n "$status" ]; then
                [ -z "$line" ] && complete=yes
            elif [[ $line == "BatchCommand finished: "* ]]; then
                status=${line#BatchCommand finished: }
            else
                reply+=$line$'\n'
            fi
        else
            # A read that times out keeps what it had of the line.
            partial+=$line
            kill -0 "$audacity_pid" 2> /dev/null || fail "Audacity ended while running \"$1\""
        fi
    done
    [ -n "$complete" ] || fail "no whole answer to \"$1\" within ${2:-60} s"
    [ "$status" = OK ]
}

audacity_command() { # audacity_command COMMAND [TIMEOUT]: audacity_send, failing unless OK
    audacity_send "$@" || fail "\"$1\" answered $status: $reply"
}

audacity_reply_json() { # the last reply as JSON that any parser takes (see lenient_json.py)
    printf '%s' "$reply" | python3 "$audacity_lib_dir/lenient_json.py"
}

audacity_quit() { # ends Audacity through its Exit command: it must end, cleanly, within 60 s
    printf '%s\n' "Exit:" >&3
    local deadline=$((SECONDS + 60)) result
    while kill -0 "$audacity_pid" 2> /dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "Audacity did not end within 60 s of Exit"
        sleep 0.1
    done
    wait "$audacity_pid"
    result=$?
    audacity_pid=
    exec 3>&- 4<&-
    [ "$result" -eq 0 ] || fail "Audacity ended with status $result"
}

# The first start scans the plug-ins: the registry must then hold the bundle as valid and enabled.
# It has a section per plug-in, holding its URI as Path.
audacity_scan() { # audacity_scan AUDACITY LV2_PATH URI
    audacity_start "$1" "$2"
    audacity_quit
    local registry=$work/home/.config/audacity/pluginregistry.cfg entry key
    [ -f "$registry" ] || fail "Audacity wrote no plug-in registry"
    entry=$(awk -v uri="$3" '
        /^\[/ { if (path == uri) exit; path = ""; keys = "" }
        /^Path=/ { path = substr ($0, 6) }
        /^(EffectFamily|Valid|Enabled)=/ { keys = keys " " $0 }
        END { if (path == uri) print keys }' "$registry")
    echo "registry entry:$entry"
    [ -n "$entry" ] || fail "the registry has no entry for $3"
    for key in EffectFamily=LV2 Valid=1 Enabled=1; do
        [[ " $entry " == *" $key "* ]] || fail "the registry entry does not say $key"
    done
}

# Half a second at 44.1 kHz of stereo float far beyond full scale: peaks near 2 (+6 dB) on the
# left and 1.7 on the right.
write_clipping_wav() { # write_clipping_wav FILE
    python3 - "$1" << 'EOF' || fail "no input written"
import math, struct, sys
rate, frames = 44100, 22050
data = b"".join(
    struct.pack("<ff",
                1.3 * math.sin(2 * math.pi * 55 * t) + 0.7 * math.sin(2 * math.pi * 440 * t),
                0.9 * math.sin(2 * math.pi * 90 * t + 1) + 0.8 * math.sin(2 * math.pi * 660 * t))
    for t in (i / rate for i in range(frames)))
header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 3, 2, rate,
                     rate * 8, 8, 32, b"data", len(data))
open(sys.argv[1], "wb").write(header + data)
EOF
}

# Audacity does not compensate the latency of an effect it applies: OUTPUT, shifted by the latency
# the renderer reports, must equal the renderer's output for INPUT with the given options (within
# 1e-6). Prints the comparison; succeeds when they are equal.
compare_with_renderer() { # compare_with_renderer RENDERER COMPARE INPUT OUTPUT [RENDERER_OPTION...]
    local renderer=$1 compare=$2 input=$3 output=$4 latency
    shift 4
    HOME=$work/home "$renderer" "$input" --float -o "$output.reference.wav" -y --json "$@" > "$output.json" ||
        fail "the renderer gave no reference for $output"
    latency=$(sed -n 's/.*"latencySamples": *\([0-9][0-9]*\).*/\1/p' "$output.json")
    [ -n "$latency" ] || fail "no latency in the renderer's report: $(cat "$output.json")"
    "$compare" "$output.reference.wav" "$output" "$latency" 1e-6
}
