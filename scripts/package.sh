#!/usr/bin/env bash
# Builds in Release and makes the packages a musician installs:
#   out/package/kolvanetube_<version>_amd64.deb                apt install ./kolvanetube_<version>_amd64.deb
#   out/package/kolvanetube-<version>-linux-x86_64.tar.gz      bundles to copy into ~/.vst3 and ~/.lv2
#   out/package/KolvaneTube-<version>-windows-x64-setup.exe    the Windows installer (/S: silently)
#   out/package/KolvaneTube-<version>-windows-x64.zip          the same for Windows, portable
# The version is the CMake project's. The last line printed is the .deb's path (the Windows
# installer's when only Windows is packaged).
#
#   OSTREL_PACKAGE_PLATFORMS  "linux windows" (default), or either alone
#   OSTREL_BUILD_DIR  the Linux build folder (default: build, the test command's Release build);
#                     Windows builds in build-windows, the test command's windows stage's
#   OSTREL_JOBS       parallel build jobs (default: all cores)
#   OSTREL_SKIP_INSTALL=1 leaves the machine's packages alone
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${OSTREL_BUILD_DIR:-build}
jobs=${OSTREL_JOBS:-$(nproc)}
platforms=${OSTREL_PACKAGE_PLATFORMS:-linux windows}
out=out/package

if [[ "${OSTREL_SKIP_INSTALL:-0}" != 1 ]]; then
    bash scripts/install-dependencies.sh
fi
need=(cmake:cmake ninja:ninja-build)
[[ " $platforms " == *" linux "* ]] && need+=(dpkg-shlibdeps:dpkg-dev fakeroot:fakeroot)
[[ " $platforms " == *" windows "* ]] &&
    need+=(x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix makensis:nsis zip:zip dpkg-source:dpkg-dev)
for tool in "${need[@]}"; do
    command -v "${tool%%:*}" >/dev/null || {
        echo "package: ${tool%%:*} is missing (Debian package ${tool#*:})" >&2
        exit 3
    }
done
mkdir -p "$out"

package_linux() {
    # The same configuration as the test command's Release stage, so the two share one build.
    cmake --preset release -B "$build_dir" >/dev/null
    cmake --build "$build_dir" -j "$jobs"

    # cpack works in a scratch folder of the build; the finished files are moved to out/.
    local scratch="$build_dir/cpack"
    rm -rf "$scratch"
    (cd "$build_dir" && fakeroot cpack -B "$PWD/cpack" >/dev/null)

    local version deb tarball
    version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
    deb="kolvanetube_${version}_amd64.deb"
    tarball="kolvanetube-${version}-linux-x86_64.tar.gz"
    for f in "$deb" "$tarball"; do
        mv "$scratch/$f" "$out/$f"
    done
    rm -rf "$scratch"

    echo "tarball: $PWD/$out/$tarball"
    echo "$PWD/$out/$deb"
}

# The Windows build's stripped install tree is the zip's folder; the installer takes its
# parts from there (cmake/package/windows/installer.nsi).
package_windows() {
    local windows_dir=build-windows
    OSTREL_JOBS="$jobs" bash scripts/build-windows-libraries.sh "$windows_dir/libraries"
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "$jobs"

    local version name scratch setup zip
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows_dir/CMakeCache.txt")
    name="KolvaneTube-${version}-windows-x64"
    scratch="$windows_dir/package-staging"
    setup="$PWD/$out/$name-setup.exe"
    zip="$PWD/$out/$name.zip"
    rm -rf "$scratch"
    cmake --install "$windows_dir" --prefix "$scratch/$name" --strip >/dev/null

    makensis -V2 -NOCD "-DVERSION=$version" "-DSOURCE=$scratch/$name" "-DOUTFILE=$setup" \
        cmake/package/windows/installer.nsi
    rm -f "$zip"
    (cd "$scratch" && zip -qrX "$zip" "$name")
    rm -rf "$scratch"

    echo "zip: $zip"
    echo "$setup"
}

for platform in $platforms; do
    [[ $platform == linux || $platform == windows ]] || {
        echo "package: unknown platform $platform (linux or windows)" >&2
        exit 2
    }
done
# Windows first, so that the .deb's path comes last whenever Linux is packaged.
[[ " $platforms " != *" windows "* ]] || package_windows
[[ " $platforms " != *" linux "* ]] || package_linux
