#!/usr/bin/env bash
# Builds in Release and makes the packages a musician installs: for Linux on x86-64 and,
# cross-built, on 64-bit ARM; for Windows, cross-built with MinGW-w64:
#   out/package/kolvanetube_<version>_amd64.deb              apt install ./kolvanetube_<version>_amd64.deb
#   out/package/kolvanetube-<version>-linux-x86_64.tar.gz    bundles to copy into ~/.vst3 and ~/.lv2
#   out/package/kolvanetube_<version>_arm64.deb              the same for 64-bit ARM (Raspberry Pi 4/5
#   out/package/kolvanetube-<version>-linux-aarch64.tar.gz   with a 64-bit OS, other aarch64 Linux)
#   out/package/KolvaneTube-<version>-windows-x64-setup.exe  the Windows installer (/S: silently)
#   out/package/KolvaneTube-<version>-windows-x64.zip        the same for Windows, portable
# The version is the CMake project's. The last lines printed are the files' paths.
#
#   OSTREL_PACKAGE_PLATFORMS  "linux windows" (default), or either alone
#   OSTREL_BUILD_DIR          x86-64 build folder (default: build, the test command's Release build)
#   OSTREL_ARM64_BUILD_DIR    arm64 build folder (default: build-arm64, the test command's arm64 build)
#   OSTREL_JOBS               parallel build jobs (default: all cores)
#   OSTREL_SKIP_INSTALL=1     leaves the machine's packages alone
# Windows builds in build-windows, the test command's windows stage's folder.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${OSTREL_BUILD_DIR:-build}
arm64_build_dir=${OSTREL_ARM64_BUILD_DIR:-build-arm64}
jobs=${OSTREL_JOBS:-$(nproc)}
platforms=${OSTREL_PACKAGE_PLATFORMS:-linux windows}
out=out/package

for platform in $platforms; do
    [[ $platform == linux || $platform == windows ]] || {
        echo "package: unknown platform $platform (linux or windows)" >&2
        exit 2
    }
done
packaging() { # platform: whether it is packaged
    [[ " $platforms " == *" $1 "* ]]
}

if [[ "${OSTREL_SKIP_INSTALL:-0}" != 1 ]]; then
    bash scripts/install-dependencies.sh
fi
need=(cmake:cmake ninja:ninja-build)
! packaging linux || need+=(dpkg-shlibdeps:dpkg-dev fakeroot:fakeroot
    aarch64-linux-gnu-g++:g++-aarch64-linux-gnu qemu-aarch64-static:qemu-user-static)
! packaging windows || need+=(x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix makensis:nsis zip:zip
    dpkg-source:dpkg-dev)
for tool in "${need[@]}"; do
    command -v "${tool%%:*}" >/dev/null || {
        echo "package: ${tool%%:*} is missing (Debian package ${tool#*:})" >&2
        exit 3
    }
done
mkdir -p "$out"

cpack_setting() { # build folder, variable: its value in the folder's CPack configuration
    sed -n "s/^set($2 \"\(.*\)\")$/\1/p" "$1/CPackConfig.cmake"
}

# Builds one setup of CMakePresets.json, the same as the test command's stage of that name so
# the two share one build, and moves its Debian package and tarball to out/.
package() { # preset, build folder
    local preset=$1 dir=$2
    OSTREL_JOBS="$jobs" cmake --preset "$preset" -B "$dir" >/dev/null
    cmake --build "$dir" -j "$jobs"

    # cpack works in a scratch folder of the build; the finished files are moved to out/.
    local scratch="$dir/cpack"
    rm -rf "$scratch"
    (cd "$dir" && fakeroot cpack -B "$PWD/cpack" >/dev/null)

    local version architecture tarball_name
    version=$(cpack_setting "$dir" CPACK_PACKAGE_VERSION)
    architecture=$(cpack_setting "$dir" CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    tarball_name=$(cpack_setting "$dir" CPACK_OSTREL_TARBALL_NAME)
    for f in "kolvanetube_${version}_${architecture}.deb" "$tarball_name.tar.gz"; do
        mv "$scratch/$f" "$out/$f"
        made+=("$PWD/$out/$f")
    done
    rm -rf "$scratch"
}

# The Windows build's stripped install tree is the zip's folder; the installer takes its
# parts from there (cmake/package/windows/installer.nsi).
package_windows() {
    local dir=build-windows
    OSTREL_JOBS="$jobs" cmake --preset windows >/dev/null
    cmake --build --preset windows -j "$jobs"

    local version name scratch setup zip
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
    name="KolvaneTube-${version}-windows-x64"
    scratch="$dir/package-staging"
    setup="$PWD/$out/$name-setup.exe"
    zip="$PWD/$out/$name.zip"
    rm -rf "$scratch"
    cmake --install "$dir" --prefix "$scratch/$name" --strip >/dev/null

    makensis -V2 -NOCD "-DVERSION=$version" "-DSOURCE=$scratch/$name" "-DICON=$dir/package/KolvaneTube.ico" \
        "-DOUTFILE=$setup" \
        cmake/package/windows/installer.nsi
    rm -f "$zip"
    (cd "$scratch" && zip -qrX "$zip" "$name")
    rm -rf "$scratch"
    made+=("$setup" "$zip")
}

made=()
if packaging linux; then
    package release "$build_dir"
    package arm64 "$arm64_build_dir"
fi
! packaging windows || package_windows
printf '%s\n' "${made[@]}"
