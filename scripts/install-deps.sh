#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the tools need.
set -euo pipefail

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

packages=(
    juce-modules-source   # JUCE 7 with its build dependencies (X11, freetype, ALSA, ...)
    cmake ninja-build g++ pkg-config
    libgtest-dev googletest libbenchmark-dev
    clang libclang-rt-dev llvm  # sanitizer builds, libFuzzer, readable sanitizer stack traces
    clang-format                # the layout check
    ccache                      # compiles a fresh clone once: what an earlier build compiled is reused
    xvfb xauth x11-utils        # a display for pluginval's and the editor's window tests (xprop)
    python3                     # the DAW test's file work
    ardour                      # Ardour 7, the DAW test's host (headless: ardour7-lua, the dummy backend)
    audacity                    # Audacity 3.2, the LV2 host of the Audacity test (scripted through mod-script-pipe)
    liblilv-dev lv2-dev lilv-utils  # the LV2 test's host library, and lv2info
    sordi                       # sord_validate, which lv2-dev's lv2_validate runs: the bundles' metadata check
    jackd2 libjack-jackd2-dev   # JACK with its dummy backend, and a client of it: the Standalone's live test
    pipewire pipewire-bin pipewire-jack wireplumber dbus-daemon  # the Standalone on PipeWire's JACK
    libfftw3-dev                # FFTW, the transforms of the impulse-response convolution
    libsoxr-dev                 # the SoX resampler, for impulse responses at another rate than the host's
    libsndfile1-dev             # the audio-file library that reads impulse responses
    libpugixml-dev              # the XML parser that reads saved states
    libnlopt-dev                # the optimiser of the command line's band fit
    libzita-convolver-dev       # the convolution engine the FIR stage was measured against (benchmark only)
    libc++-14-dev libc++abi-14-dev  # clang's standard library, the one the plug-ins are built with on macOS
    g++-aarch64-linux-gnu qemu-user  # the signal core cross-built for 64-bit Arm, its tests run under emulation
    libfftw3-dev:arm64 libsoxr-dev:arm64
)

# The arm64 libraries come from Debian's own archive, as a second architecture.
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
