#!/usr/bin/env bash
# PARVELIN's LV2 in Audacity 3.2, headless under a virtual display and driven through its scripting pipe
# (mod-script-pipe): Audacity's scan must mark the plug-in valid, and applying it, with a preset that holds a saved
# state, to a stereo file must give what `parvelin render` gives for that state, bit for bit.
# Audacity 3.2 reads a preset's state but never hands it to the plug-in (see docs/reliability.md); while that stands,
# the result must equal the render of the plug-in's own default state instead, and the test says so in a line.
#   tests/daw/audacity-test.sh BUILD_DIR
# Skips with a line when Audacity or a virtual display is not installed.
set -euo pipefail
cd "$(dirname "$0")/../.."

build="$(cd "${1:-build}" && pwd)"
here="$(pwd)/tests/daw"

if ! command -v audacity > /dev/null || ! command -v Xvfb > /dev/null || ! command -v xwininfo > /dev/null; then
    echo "Audacity test: skipped (audacity, Xvfb or xwininfo not installed)"
    exit 0
fi

bundle="$build/PARVELIN_artefacts/Release/LV2/PARVELIN.lv2"
parvelin="$build/tools/parvelin/parvelin"
for f in "$bundle" "$parvelin"; do
    [ -e "$f" ] || { echo "Audacity test: $f is not built" >&2; exit 1; }
done

pipe_module=/usr/lib/audacity/modules/mod-script-pipe.so
if [ ! -e "$pipe_module" ]; then
    echo "Audacity test: skipped (Audacity has no mod-script-pipe)"
    exit 0
fi

work="$(mktemp -d)"
pid=""
display=""
cleanup()
{
    [ -z "$pid" ] || kill "$pid" 2> /dev/null || true
    [ -z "$display" ] || kill "$display" 2> /dev/null || true
    [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# Audacity scans every folder of LV2_PATH and, on its own, a relative "lv2": it runs in its home, where there is none.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" LV2_PATH="$work/bundles"
mkdir -p "$HOME/.config/audacity" "$work/bundles" "$work/temp"
cp -r "$bundle" "$work/bundles/"

# Its settings: the scripting module on (dated as the module is, or Audacity asks again), its temporary files in a
# folder of their own (so no earlier run's are offered for recovery), and its "other uncompressed" export as raw
# 32-bit float (libsndfile's RAW | FLOAT), so that nothing rounds what the plug-in played.
cat > "$HOME/.config/audacity/audacity.cfg" << END
PrefsVersion=1.1.1r1
[GUI]
ShowSplashScreen=0
[Directories]
TempDir=$work/temp
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$pipe_module
[ModuleDateTime]
mod-script-pipe=$(date -r "$pipe_module" +%Y-%m-%dT%H:%M:%S)
[FileFormats]
ExportFormat_SF1=262150
END

# The state: the example room's front pair in set A and the correction file's in set B, B playing.
rew="examples/rew-5.1"
"$parvelin" load --layout stereo --state-out "$work/state.xml" "$rew/Left filters.txt" "$rew/Right filters.txt" \
    > /dev/null
"$parvelin" load --layout stereo --state-in "$work/state.xml" --set b --state-out "$work/state.xml" \
    examples/living-room-5.1.hcorr > /dev/null
python3 "$here/daw.py" lv2-preset "$work/bundles/parvelin-test.lv2" https://helmora-audio.com/plugins/parvelin \
    "Test room" "$work/state.xml"

python3 "$here/daw.py" input "$work/in.wav" 2 48000
"$parvelin" render --layout stereo --state-in "$work/state.xml" --in "$work/in.wav" --out "$work/ref.wav" > /dev/null
"$parvelin" render --layout stereo --in "$work/in.wav" --out "$work/ref-default.wav" > /dev/null

# A display of its own, and Audacity on it. Its scripting pipe opens before it can answer: the test waits for its
# project window.
Xvfb -displayfd 5 -screen 0 1920x1200x24 -nolisten tcp 5> "$work/display" 2> /dev/null &
display=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

registry="$HOME/.config/audacity/pluginregistry.cfg"
entry() { grep -A12 '^Path=https://helmora-audio.com/plugins/parvelin$' "$registry" 2> /dev/null; }

start() # starts Audacity, and waits for its project window
{
    rm -f "/tmp/audacity_script_pipe.to.$(id -u)" "/tmp/audacity_script_pipe.from.$(id -u)"
    (cd "$HOME" && exec audacity >> "$work/audacity.log" 2>&1) &
    pid=$!
    for _ in $(seq 600); do
        xwininfo -root -tree 2> /dev/null | grep -q '"Audacity": ("audacity"' && return
        kill -0 "$pid" 2> /dev/null || { cat "$work/audacity.log"; echo "Audacity test: Audacity ended" >&2; exit 1; }
        sleep 0.2
    done
    echo "Audacity test: Audacity opened no window" >&2
    exit 1
}

stop()
{
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    pid=""
}

# The first start scans the new plug-in in a process of Audacity's own, which opens a scripting pipe of its own in
# the main one's place: Audacity is scripted from its second start, when there is nothing new to scan.
start
for _ in $(seq 300); do entry | grep -q '^Valid=' && break; sleep 0.2; done
stop
if ! entry | grep -q '^Valid=1$'; then
    echo "Audacity test: Audacity's scan did not mark PARVELIN valid" >&2
    entry >&2 || true
    exit 1
fi
echo "Audacity's scan marks PARVELIN valid"

start
python3 "$here/audacity.py" \
    "Import2: Filename=\"$work/in.wav\"" \
    "SelectAll:" \
    "Parvelin: Use_Preset=\"Factory Preset:Test room\"" \
    "Export2: Filename=\"$work/out.raw\" NumChannels=2"

if python3 "$here/daw.py" compare-raw "$work/ref.wav" "$work/out.raw" > "$work/compare.log"; then
    echo "PARVELIN applied in Audacity with a preset's state: bit for bit as parvelin render"
elif python3 "$here/daw.py" compare-raw "$work/ref-default.wav" "$work/out.raw"; then
    echo "PARVELIN applied in Audacity: bit for bit as parvelin render of its default state; Audacity did not hand" \
        "it the preset's state (its own fault, docs/reliability.md)"
else
    cat "$work/compare.log"
    echo "Audacity test: PARVELIN's result in Audacity differs from parvelin render" >&2
    exit 1
fi
