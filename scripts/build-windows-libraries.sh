#!/usr/bin/env bash
# Builds, for 64-bit Windows and as static libraries, what the Windows build links from outside
# the framework. Debian's framework keeps every Windows source file but leaves libpng and
# libjpeg to the system, and Debian ships no MinGW build of them; nor of the FLAC library the
# renderer reads FLAC with, or of the SoX resampler it converts rates with. These are built from
# Debian's own source packages (libpng1.6, libjpeg-turbo, flac, libsoxr), fetched with apt-get source
# through a deb-src list kept inside PREFIX: the machine's apt setup is not touched. zlib is
# Debian's libz-mingw-w64-dev; xsimd, header-only, is linked in from the build machine.
#
#   bash scripts/build-windows-libraries.sh PREFIX
#
# Installs into PREFIX (include/, lib/, lib/cmake/, licences/), which the toolchain file takes as
# OSTREL_WINDOWS_LIBRARIES. Run again, it does nothing unless this script or the toolchain
# file changed. OSTREL_JOBS sets the parallelism; OSTREL_DEBIAN_MIRROR the archive
# (default http://deb.debian.org/debian; its security archive is the same URL with -security).
set -euo pipefail
cd "$(dirname "$0")/.."

[[ $# -eq 1 ]] || { echo "usage: $0 PREFIX" >&2; exit 2; }
prefix=$(realpath -m "$1")
jobs=${OSTREL_JOBS:-$(nproc)}
toolchain=$PWD/cmake/x86_64-w64-mingw32.cmake

recipe=$(cat "$0" scripts/debian-source-packages.sh "$toolchain" | sha256sum | cut -c1-16)
stamp="$prefix/built-$recipe"
if [[ -f $stamp ]]; then
    exit 0
fi
# Only a folder this script made is emptied for a new build.
if [[ -e $prefix && ! -f $prefix/.windows-libraries ]] && [[ -n $(ls -A "$prefix") ]]; then
    echo "$prefix is not empty and was not made by $0: give a new folder" >&2
    exit 2
fi
rm -rf "$prefix"
work="$prefix/work"
mkdir -p "$work"
touch "$prefix/.windows-libraries"

# --- Debian's source packages, with an apt state of their own --------------------------------
. scripts/debian-source-packages.sh
. /etc/os-release
debian_sources_init "$work/apt" "$VERSION_CODENAME" "windows libraries"

source_dir() { # source package: its unpacked tree
    find "$work/$1" -mindepth 1 -maxdepth 1 -type d -not -name build | head -n 1
}

build() { # name, source folder, CMake options...: configures, builds and installs it into PREFIX
    local package=$1 source=$2
    shift 2
    cmake -S "$source" -B "$work/$package/build" -G Ninja -Wno-dev --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" \
        -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$package.log"
    cmake --build "$work/$package/build" -j "$jobs" >>"$work/$package.log"
    cmake --install "$work/$package/build" >>"$work/$package.log"
}

mingw_root=/usr/x86_64-w64-mingw32
source_packages="libpng1.6 libjpeg-turbo flac libsoxr"
for package in $source_packages; do
    fetch_source "$package" "$work/$package"
done

build libpng1.6 "$(source_dir libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
    -DZLIB_INCLUDE_DIR="$mingw_root/include" -DZLIB_LIBRARY="$mingw_root/lib/libz.a"

# Without the assembler the library falls back to its plain C code, which is all that decoding
# the odd JPEG needs.
build libjpeg-turbo "$(source_dir libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
# The framework includes jpeglib.h inside a namespace of its own after <windows.h> and then
# names that namespace's `boolean`: the header must declare it even though <windows.h> did
# (libjpeg's Windows header skips it then), and the framework also wants the internal header.
sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1 /* the framework needs boolean inside its namespace */|' "$prefix/include/jconfig.h"
grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h"
cp "$(source_dir libjpeg-turbo)/jpegint.h" "$prefix/include/"

# The library alone, without Ogg (the renderer reads no Ogg FLAC), programs or documents; no
# stack protector and fortified calls, which would need MinGW's libssp.
build flac "$(source_dir flac)" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF \
    -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF

# Without OpenMP, whose MinGW runtime is a DLL of its own; the renderer converts one channel at
# a time anyway.
build libsoxr "$(source_dir libsoxr)" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF
# Its build writes the pkg-config file the renderer finds it by everywhere but on Windows.
soxr_version=$(sed -n 's/^set (PROJECT_VERSION_[A-Z]* \([0-9]*\))$/\1/p' "$(source_dir libsoxr)/CMakeLists.txt" | paste -sd.)
cat >"$prefix/lib/pkgconfig/soxr.pc" <<EOF
Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: $soxr_version
Libs: -L$prefix/lib -lsoxr
Cflags: -I$prefix/include
EOF

ln -sfn /usr/include/xsimd "$prefix/include/xsimd"

# Their licences, for the packages' list of what the binaries contain.
mkdir -p "$prefix/licences"
for package in $source_packages; do
    cp "$(source_dir "$package")/debian/copyright" "$prefix/licences/$package.copyright"
done
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$prefix/licences/zlib.copyright"

rm -rf "$work"
touch "$stamp"
