#!/usr/bin/env bash
# Installs, from Debian's archive, everything a fresh Debian 12 machine lacks to build,
# test and run the plug-in. Safe to run again: it does nothing when all is present.
#   --artwork   also the tools that regenerate the pedal's pictures
#   --docs      also Graphviz, which draws the diagrams of docs/architecture.md
set -euo pipefail

packages=(
    cmake make g++ ninja-build pkg-config
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev libasound2-dev
    # The renderer's --rate: the SoX resampler library.
    libsoxr-dev
    libgtest-dev libbenchmark-dev
    # The DSP's vector loops (header-only: nothing is added to what the bundles need).
    libxsimd-dev
    # The host soak plays through the plug-in's window on a virtual display.
    xvfb xauth
    # The sanitizer and fuzz stages: clang's runtimes, its linker, and the symbolizer that
    # names the frames of a report (the suppressions match by name; clang only recommends it).
    clang libclang-rt-14-dev lld llvm-14
    # The package stage: CPack's Debian tools and the checks of the package and its metadata.
    dpkg-dev fakeroot file lintian desktop-file-utils lv2-dev sordi
    # The arm64 stage: the DSP and its unit tests cross-built for 64-bit ARM and run under
    # emulation (GoogleTest is built there from the sources the googletest package ships).
    g++-aarch64-linux-gnu qemu-user-static googletest
    # The daw stage: Ardour, whose Lua session tool drives it headless, and numpy for the
    # measures of what it renders.
    ardour python3-numpy
    # The windows stage: MinGW-w64's compilers (posix threads, which the framework needs), its
    # tools and zlib; wine to run the Windows programs; NSIS and zip for the installer and the
    # portable zip (unzip to check it). The other libraries are built from Debian's source
    # packages (scripts/build-windows-libraries.sh), which dpkg-dev unpacks.
    g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine64 wine nsis zip unzip
)

if [[ "${1:-}" == "--artwork" ]]; then
    packages+=(python3-pil povray imagemagick fonts-gnutypewriter)
fi
if [[ "${1:-}" == "--docs" ]]; then
    packages+=(graphviz)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
