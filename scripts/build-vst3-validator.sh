#!/usr/bin/env bash
# Builds Steinberg's VST3 validator, the SDK's conformance suite for VST3 plug-ins, for the
# platform of a CMake toolchain file (none: this machine). Its sources are Debian 13's vst3sdk
# source package, fetched with apt-get source through a deb-src list kept inside PREFIX (the
# machine's apt setup is not touched); only the validator and the SDK libraries it links are
# built (cmake/vst3-validator/CMakeLists.txt), nothing of the SDK is kept but the program.
#
#   bash scripts/build-vst3-validator.sh PREFIX [TOOLCHAIN_FILE]
#
# Installs PREFIX/bin/validator (validator.exe for Windows) and prints its path, its one line on
# standard output (what it does goes to standard error). Run again, it rebuilds only when
# this script, the toolchain file, the compiler or the archive's version of vst3sdk changed;
# when the archive cannot be reached it keeps a validator built before with the same recipe.
# OSTREL_JOBS sets the parallelism; OSTREL_DEBIAN_MIRROR the archive.
set -euo pipefail
cd "$(dirname "$0")/.."

[[ $# -eq 1 || $# -eq 2 ]] || { echo "usage: $0 PREFIX [TOOLCHAIN_FILE]" >&2; exit 2; }
prefix=$(realpath -m "$1")
toolchain=${2:+$(realpath "$2")}
jobs=${OSTREL_JOBS:-$(nproc)}
# The suite whose vst3sdk is built: Debian 12 has none.
suite=trixie
label="vst3 validator"

recipe=$(cat "$0" scripts/debian-source-packages.sh cmake/vst3-validator/CMakeLists.txt ${toolchain:+"$toolchain"} |
    sha256sum | cut -c1-16)
stamp="$prefix/built-$recipe"
# The stamp names the vst3sdk version, the program and the compiler of the last build, then
# the compiler as it described itself: a compiler changed since describes itself otherwise.
compiler_identity() { # compiler
    "$1" -v 2>&1 || true
}
stamp_value() { # key
    sed -n "s/^$1=//p" "$stamp"
}
up_to_date() { # version of vst3sdk, or empty for any
    [[ -f $stamp ]] || return 1
    [[ -x $prefix/bin/$(stamp_value program) ]] || return 1
    [[ -z $1 || $(stamp_value version) == "$1" ]] || return 1
    [[ $(tail -n +4 "$stamp") == "$(compiler_identity "$(stamp_value compiler)")" ]]
}

# Only a folder this script made is emptied for a new build.
if [[ -e $prefix && ! -f $prefix/.vst3-validator ]] && [[ -n $(ls -A "$prefix") ]]; then
    echo "$prefix is not empty and was not made by $0: give a new folder" >&2
    exit 2
fi
mkdir -p "$prefix"
touch "$prefix/.vst3-validator"

. scripts/debian-source-packages.sh
apt_dir="$prefix/apt"
if ! debian_sources_init "$apt_dir" "$suite" "$label" 2>"$prefix/apt.log"; then
    if up_to_date ""; then
        echo "$label: Debian's archive cannot be reached; keeping the validator built from vst3sdk $(stamp_value version)" >&2
        echo "$prefix/bin/$(stamp_value program)"
        exit 0
    fi
    echo "$label: Debian's archive cannot be reached to fetch vst3sdk ($suite):" >&2
    cat "$prefix/apt.log" >&2
    exit 1
fi
newest=$(source_versions vst3sdk | head -n 1)
[[ -n $newest ]] || { echo "$label: the archive lists no vst3sdk in $suite" >&2; exit 1; }
if up_to_date "$newest"; then
    echo "$prefix/bin/$(stamp_value program)"
    exit 0
fi

work="$prefix/work"
rm -rf "$work" "$prefix"/built-* "$prefix/bin"
fetch_source vst3sdk "$work/source" >&2
sdk=$(find "$work/source" -mindepth 1 -maxdepth 1 -type d | head -n 1)
# The SDK's build looks for its public part as public.sdk, which Debian ships as public-sdk.
[[ -e $sdk/public.sdk ]] || ln -s public-sdk "$sdk/public.sdk"
# One case of the validator's self-test wakes its waiting thread without taking the mutex the
# waiter holds until it waits: when the second thread runs first, as it often does under qemu,
# the wake-up is lost and the self-test never ends. Taking that mutex to notify waits for the
# waiter to be waiting.
proxy_test=$sdk/public-sdk/source/vst/hosting/test/connectionproxytest.cpp
sed -i 's|^\(\s*\)c1\.notify_all ();|\1std::lock_guard<std::mutex> waiting (m1);\n\1c1.notify_all ();|' "$proxy_test"
grep -q 'lock_guard<std::mutex> waiting (m1);' "$proxy_test" ||
    { echo "$label: the self-test's thread hand-over is not where this script expects it" >&2; exit 1; }

# A test tool, not the product: optimised enough for the processing tests under emulation.
log="$prefix/build.log"
cmake -S cmake/vst3-validator -B "$work/build" -G Ninja -Wno-dev --no-warn-unused-cli \
    -DVST3_SDK_DIR="$sdk" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
    ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} -DCMAKE_INSTALL_PREFIX="$prefix" >"$log" 2>&1 ||
    { cat "$log" >&2; exit 1; }
cmake --build "$work/build" -j "$jobs" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; exit 1; }
cmake --install "$work/build" >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }

compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$work"/build/CMakeFiles/*/CMakeCXXCompiler.cmake)
program=$(basename "$(ls "$prefix"/bin/validator*)")
rm -rf "$work"
{
    echo "version=$fetched_version"
    echo "program=$program"
    echo "compiler=$compiler"
    compiler_identity "$compiler"
} >"$stamp"
echo "$prefix/bin/$program"
