#!/usr/bin/env bash
# Builds the static libraries the shipped binaries link from outside the framework and the C and
# C++ runtimes, so that a binary needs nothing from the system that every Linux (or Windows) does
# not have: the framework's image and font libraries (zlib, libpng, libjpeg-turbo, FreeType on
# Linux), the audio-file library libsndfile with the codecs Debian builds it with (FLAC, Ogg,
# Vorbis, Opus, mpg123 and LAME for MP3), and the SoX resampler.
#
#   bash scripts/build-libraries.sh TARGET PREFIX      TARGET: amd64, arm64 (Linux) or windows
#
# A library comes from Debian 12 either way. Where its -dev package ships a static library that
# a shared object (the VST3 and LV2 bundles) can take, that is, one built as position-independent
# code, that library is used (its .a and headers are copied). Otherwise it is built from Debian's
# own source package, with position-independent code, fetched through a deb-src list kept inside
# PREFIX (the machine's apt setup is not touched; scripts/debian-source-packages.sh checks every
# file against the archive's signed index). Debian ships no MinGW
# build of them but zlib's (libz-mingw-w64-dev), so for Windows the others are all built.
#
# Installs into PREFIX: lib/*.a, include/, lib/pkgconfig/*.pc (one per library, naming every
# library it needs, so that pkg-config's plain --libs is the complete static link) and
# licences/NAME.copyright (Debian's copyright file of each). Run again, it does nothing unless
# this script, its helper or the target's toolchain file changed. OSTREL_JOBS sets the
# parallelism; OSTREL_DEBIAN_MIRROR the archive (scripts/debian-source-packages.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

[[ $# -eq 2 ]] || { echo "usage: $0 amd64|arm64|windows PREFIX" >&2; exit 2; }
target=$1
prefix=$(realpath -m "$2")
jobs=${OSTREL_JOBS:-$(nproc)}
case $target in
    amd64) triplet=x86_64-linux-gnu toolchain="" cc=gcc ;;
    arm64) triplet=aarch64-linux-gnu toolchain=$PWD/cmake/aarch64-linux-gnu.cmake cc=aarch64-linux-gnu-gcc ;;
    windows) triplet=x86_64-w64-mingw32 toolchain=$PWD/cmake/x86_64-w64-mingw32.cmake cc=x86_64-w64-mingw32-gcc-posix ;;
    *) echo "$0: unknown target $target (amd64, arm64 or windows)" >&2; exit 2 ;;
esac

recipe=$(cat "$0" scripts/debian-source-packages.sh $toolchain | sha256sum | cut -c1-16)
stamp="$prefix/built-$target-$recipe"
if [[ -f $stamp ]]; then
    exit 0
fi
# Only a folder this script made is emptied for a new build.
if [[ -e $prefix && ! -f $prefix/.static-libraries ]] && [[ -n $(ls -A "$prefix") ]]; then
    echo "$prefix is not empty and was not made by $0: give a new folder" >&2
    exit 2
fi
echo "static libraries for $target: building them once into $prefix"
rm -rf "$prefix"
work="$prefix/work"
# Each build writes its log into the work folder, which stays when a step fails.
set -E
trap 'echo "static libraries for $target: a step failed; the logs are in $work" >&2' ERR
mkdir -p "$work" "$prefix/lib/pkgconfig" "$prefix/include" "$prefix/licences"
touch "$prefix/.static-libraries"

. scripts/debian-source-packages.sh
. /etc/os-release
debian_sources_init "$work/apt" "$VERSION_CODENAME" "static libraries for $target"

upstream_version() { # Debian version: without epoch, revision and repacking suffix
    local version=${1#*:}
    version=${version%-*}
    sed -E 's/[.+~](dfsg|ds).*//' <<<"$version"
}

# --- Where each library comes from -------------------------------------------------------------
# Whether every static library of a -dev package is position-independent: linking it whole into a
# shared object that may not patch its code succeeds. (MinGW's code needs no such thing.)
position_independent() { # static library...
    [[ $target == windows ]] && return 0
    local archive
    for archive; do
        "$cc" -shared -o "$work/pic-check.so" -Wl,--whole-archive "$archive" -Wl,--no-whole-archive \
            -Wl,-z,text -Wl,--unresolved-symbols=ignore-all 2>/dev/null || return 1
    done
}

# Takes a -dev package's static libraries and headers into PREFIX when they will do, and sets
# library_version; fails (1) when the package ships no static library or only one with
# position-dependent code.
library_version=""
take_debian_package() { # -dev package, library: the name of its licence file
    local package=$1 name=$2 files archives
    # Debian's only MinGW -dev package here is zlib's.
    [[ $target != windows || $package == *mingw* ]] || return 1
    [[ $target == windows ]] || package=$package:$target
    files=$(dpkg-query -L "$package" 2>/dev/null) || { echo "$package is not installed (scripts/install-dependencies.sh installs it)" >&2; exit 3; }
    # Debian's folders for the target: multiarch on Linux, MinGW's own tree for Windows.
    local library_root=/usr/lib/$triplet include_root=/usr/include f
    [[ $target != windows ]] || library_root=/usr/$triplet/lib include_root=/usr/$triplet/include
    archives=$(grep -E "^$library_root/lib[^/]*\.a$" <<<"$files" | grep -v '\.dll\.a$' || true)
    [[ -n $archives ]] && position_independent $archives || return 1
    cp $archives "$prefix/lib/"
    while read -r f; do
        f=${f#"$include_root"/}
        [[ ! -f $include_root/$f ]] || install -D -m 644 "$include_root/$f" "$prefix/include/${f#"$triplet"/}"
    done < <(grep -F "$include_root/" <<<"$files")
    cp "/usr/share/doc/${package%%:*}/copyright" "$prefix/licences/$name.copyright"
    library_version=$(dpkg-query -W -f='${Version}' "$package")
    echo "$debian_sources_label: $name, Debian's static library from $package $library_version"
    library_version=$(upstream_version "$library_version")
}

source_tree=""
fetch() { # source package: unpacks it, sets source_tree and library_version, keeps its licence
    fetch_source "$1" "$work/$1"
    source_tree="$work/$1/$1"
    cp "$source_tree/debian/copyright" "$prefix/licences/$1.copyright"
    library_version=$(upstream_version "$fetched_version")
}

build_with_cmake() { # source package, folder of its CMakeLists.txt, CMake options...
    local package=$1 source=$2
    shift 2
    cmake -S "$source" -B "$work/$package/build" -G Ninja -Wno-dev --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
        ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} -DOSTREL_STATIC_LIBRARIES="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_PREFIX_PATH="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_TESTING=OFF "$@" >"$work/$package.log"
    cmake --build "$work/$package/build" -j "$jobs" >>"$work/$package.log"
    cmake --install "$work/$package/build" >>"$work/$package.log"
}

build_with_configure() { # source package, configure options...
    local package=$1
    shift
    (cd "$source_tree" && ./configure --host="$triplet" --prefix="$prefix" --libdir="$prefix/lib" --disable-shared \
        --enable-static --with-pic CC="$cc" CFLAGS="-O2" "$@" && make -j "$jobs" && make install) >"$work/$package.log" 2>&1
}

# The pkg-config file of one library: its own flags and the modules it needs, all in the plain
# fields, so that any build takes the whole static chain without --static.
pkg_config_file() { # module, version, required modules, libraries[, compile flags]
    rm -f "$prefix/lib/pkgconfig/$1.pc"
    cat >"$prefix/lib/pkgconfig/$1.pc" <<PC
prefix=$prefix
Name: $1
Description: $1, static, from Debian's package
Version: $2
Requires: $3
Libs: -L\${prefix}/lib $4
Cflags: -I\${prefix}/include ${5:-}
PC
}

# --- The libraries, each after those it needs -----------------------------------------------
if [[ $target == windows ]]; then
    take_debian_package libz-mingw-w64-dev zlib
else
    # Debian's zlib sources lack what its CMake build wants on Windows; its own configure serves.
    take_debian_package zlib1g-dev zlib || {
        fetch zlib
        (cd "$source_tree" && CC=$cc CFLAGS="-O2 -fPIC" ./configure --static --prefix="$prefix" --libdir="$prefix/lib" &&
            make -j "$jobs" libz.a && make install) >"$work/zlib.log" 2>&1
    }
fi
pkg_config_file zlib "$library_version" "" -lz

take_debian_package libpng-dev libpng1.6 || {
    fetch libpng1.6
    build_with_cmake libpng1.6 "$source_tree" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
        -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
}
pkg_config_file libpng "$library_version" zlib "-lpng16 -lm" "-I\${prefix}/include/libpng16"

take_debian_package libjpeg62-turbo-dev libjpeg-turbo || {
    fetch libjpeg-turbo
    # Without the assembler the library falls back to its plain C code, which is all that
    # decoding the odd JPEG needs.
    build_with_cmake libjpeg-turbo "$source_tree" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
    if [[ $target == windows ]]; then
        # The framework includes jpeglib.h inside a namespace of its own after <windows.h> and
        # then names that namespace's `boolean`: the header must declare it even though
        # <windows.h> did (libjpeg's Windows header skips it then), and the framework also wants
        # the internal header.
        sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1 /* the framework needs boolean inside its namespace */|' "$prefix/include/jconfig.h"
        grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h"
        cp "$source_tree/jpegint.h" "$prefix/include/"
    fi
}
pkg_config_file libjpeg "$library_version" "" -ljpeg

if [[ $target != windows ]]; then
    # The framework draws text with FreeType on Linux. Debian's static FreeType is not
    # position-independent and needs bzip2 and Brotli besides; the framework reads plain
    # TrueType and OpenType files, so this one is built with zlib and libpng alone.
    fetch freetype
    build_with_cmake freetype "$source_tree" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_HARFBUZZ=ON \
        -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON -DZLIB_ROOT="$prefix" -DPNG_ROOT="$prefix"
    pkg_config_file freetype2 "$library_version" "libpng zlib" -lfreetype "-I\${prefix}/include/freetype2"
fi

take_debian_package libogg-dev libogg || { fetch libogg; build_with_cmake libogg "$source_tree" -DINSTALL_DOCS=OFF; }
pkg_config_file ogg "$library_version" "" -logg

# FLAC with Ogg FLAC, as Debian builds it; on Windows without the stack protector and the
# fortified calls, which would need MinGW's libssp, and static (FLAC__NO_DLL).
take_debian_package libflac-dev flac || {
    fetch flac
    build_with_cmake flac "$source_tree" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
}
flac_flags=""
[[ $target != windows ]] || flac_flags=-DFLAC__NO_DLL
pkg_config_file flac "$library_version" ogg "-lFLAC -lm" "$flac_flags"

take_debian_package libvorbis-dev libvorbis || { fetch libvorbis; build_with_cmake libvorbis "$source_tree"; }
pkg_config_file vorbis "$library_version" ogg "-lvorbis -lm"
pkg_config_file vorbisenc "$library_version" vorbis -lvorbisenc
pkg_config_file vorbisfile "$library_version" vorbis -lvorbisfile

# Opus 1.3.1's release lacks files its own CMake build needs: its configure serves.
take_debian_package libopus-dev opus || {
    fetch opus
    build_with_configure opus --disable-doc --disable-extra-programs --disable-stack-protector
}
# For Windows its configure fortifies the memory calls, whose checks live in GCC's libssp.
opus_libraries="-lopus -lm"
[[ $target == windows ]] && opus_libraries+=" -lssp"
pkg_config_file opus "$library_version" "" "$opus_libraries" "-I\${prefix}/include/opus"

# MP3: LAME encodes (its own decoder is left out), mpg123 decodes.
take_debian_package libmp3lame-dev lame || {
    fetch lame
    build_with_configure lame --disable-frontend --disable-decoder --disable-gtktest
}
pkg_config_file mp3lame "$library_version" "" "-lmp3lame -lm"

fetch mpg123
build_with_cmake mpg123 "$source_tree/ports/cmake" -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF
# On Windows it takes paths apart with the system's shlwapi.
mpg123_libraries="-lmpg123 -lm"
[[ $target == windows ]] && mpg123_libraries+=" -lshlwapi"
pkg_config_file libmpg123 "$library_version" "" "$mpg123_libraries"

# Without OpenMP, whose runtime is a library of its own; the renderer converts one channel at a
# time anyway.
fetch libsoxr
build_with_cmake libsoxr "$source_tree" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF
pkg_config_file soxr "$library_version" "" "-lsoxr -lm"

fetch libsndfile
build_with_cmake libsndfile "$source_tree" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF \
    -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DINSTALL_MANPAGES=OFF -DCMAKE_C_FLAGS="$flac_flags"
# Its configuration quietly leaves a codec out when it cannot link it: every one must be in.
for feature in HAVE_EXTERNAL_XIPH_LIBS HAVE_MPEG; do
    grep -q "^#define $feature 1" "$work/libsndfile/build/src/config.h" ||
        { echo "libsndfile was configured without $feature: see $work/libsndfile.log" >&2; exit 1; }
done
pkg_config_file sndfile "$library_version" "flac ogg vorbis vorbisenc opus libmpg123 mp3lame" "-lsndfile -lm"

# What the builds installed besides: shared libraries, their CMake and pkg-config files (the
# ones above are the whole story), programs and documents.
rm -rf "$prefix/bin" "$prefix/share" "$prefix/lib/cmake"
find "$prefix/lib" -maxdepth 1 \( -name '*.so*' -o -name '*.dll.a' -o -name '*.la' \) -delete
find "$prefix/lib/pkgconfig" -name '*.pc' -newer "$prefix/.static-libraries" -print0 |
    xargs -0 grep -L 'static, from Debian' | xargs -r rm -f
position_independent "$prefix"/lib/*.a || { echo "a library in $prefix/lib is not position-independent" >&2; exit 1; }
ln -sfn /usr/include/xsimd "$prefix/include/xsimd"

rm -rf "$work"
touch "$stamp"
