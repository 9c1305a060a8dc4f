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
    # The codecs of the audio-file library besides (the shipped builds link their static
    # libraries, scripts/build-libraries.sh; the sanitized builds the shared ones, with it).
    libopus-dev libmp3lame-dev libsndfile1-dev
    # The Standalone's JACK device type (the framework opens libjack at run time: only the
    # headers are needed to build), and for its test a JACK server with the example clients.
    libjack-jackd2-dev jackd2
    # The renderer's --rate: the SoX resampler library; and SoX, which the renderer's tests read
    # its outputs back with.
    libsoxr-dev sox
    libgtest-dev libbenchmark-dev
    # The DSP's vector loops (header-only: nothing is added to what the bundles need).
    libxsimd-dev
    # The host soak plays through the plug-in's window on a virtual display.
    xvfb xauth
    # The sanitizer and fuzz stages: clang's runtimes, its linker, and the symbolizer that
    # names the frames of a report (the suppressions match by name; clang only recommends it).
    clang libclang-rt-14-dev lld llvm-14
    # The package stage: CPack's Debian tools and the checks of the package and its metadata;
    # dpkg-dev also unpacks the source packages the static libraries are built from.
    dpkg-dev fakeroot file lintian desktop-file-utils lv2-dev sordi
    # The trixie stage: a Debian 13 root to install the packages into.
    debootstrap
    # The arm64 stage and packages: the cross compiler, and qemu to run what it builds.
    g++-aarch64-linux-gnu qemu-user-static
    # The daw stage: Ardour, whose Lua session tool drives it headless, and numpy for the
    # measures of what it renders (the Standalone's JACK test measures with them too).
    ardour python3-numpy
    # The windows stage: MinGW-w64's compilers (posix threads, which the framework needs), its
    # tools and zlib; wine to run the Windows programs; NSIS and zip for the installer and the
    # portable zip (unzip to check it, icoutils to read the icons of its programs). The other
    # libraries are built from Debian's source packages (scripts/build-libraries.sh),
    # which dpkg-dev unpacks.
    g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine64 wine nsis zip unzip icoutils
    # The Standalone's window used with the mouse on a virtual display (Linux's, and Windows'
    # under wine): xdotool clicks and drags, ImageMagick takes and reads the screenshots.
    xdotool imagemagick
    # Steinberg's VST3 validator, built for each platform from Debian 13's vst3sdk source package
    # (fetched against Debian's keyring, unpacked by dpkg-dev), and the script that reads its results.
    debian-archive-keyring python3
)
# The arm64 stage and packages also take the target's libraries from Debian's multiarch: the
# :arm64 twins of the framework's Linux build libraries, GoogleTest and the C++ runtime the
# programs run with under qemu. The framework itself, xsimd and the other headers are the build
# machine's.
arm64_packages=(
    libc6-dev libstdc++6 libasound2-dev libpng-dev libjpeg-dev zlib1g-dev
    libflac-dev libvorbis-dev libogg-dev libopus-dev libmp3lame-dev libjack-jackd2-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxrender-dev
    libgtest-dev
)

if [[ "${1:-}" == "--artwork" ]]; then
    packages+=(python3-pil povray fonts-gnutypewriter)
fi
if [[ "${1:-}" == "--docs" ]]; then
    packages+=(graphviz)
fi

missing=()
for p in "${packages[@]}" "${arm64_packages[@]/%/:arm64}"; do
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

# The :arm64 packages need dpkg to take that architecture beside the machine's own.
if [[ " ${missing[*]}" == *:arm64* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    echo "Adding the arm64 architecture to dpkg (for the multiarch :arm64 libraries)"
    "${sudo_cmd[@]}" dpkg --add-architecture arm64
fi

# A multiarch twin carries exactly the version of the machine's own package, so apt may
# upgrade that one to the archive's version with it; it never removes a package here.
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends --no-remove "${missing[@]}" </dev/null
