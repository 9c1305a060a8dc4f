#!/usr/bin/env bash
# The package stage of the test command: makes the packages (scripts/package.sh: x86-64 from
# the Release build, arm64 from the arm64 build) and checks each architecture's the same way:
# lintian on the .deb, then the .deb unpacked into a scratch folder and used as an installed
# copy would be: the desktop entry and the LV2 description are validated, the unpacked
# renderer plays the demo through the unpacked VST3 by default, the test host of that build
# loads the unpacked LV2, Steinberg's VST3 validator of that architecture passes the unpacked
# VST3 as the build's own test does, and the unpacked Standalone plays through a JACK server
# (x86-64; the package depends on no JACK library in either). The arm64 programs run under
# qemu; the arm64 demo must be the x86-64 one bit for bit, and the factory presets the same
# files. The tarballs are checked for their bundles, programs and texts.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${OSTREL_BUILD_DIR:-build}
arm64_build_dir=${OSTREL_ARM64_BUILD_DIR:-build-arm64}

fail() {
    echo "package check: $*" >&2
    exit 1
}

# The Linux packages only: the windows stage makes and checks the Windows ones.
made=$(OSTREL_SKIP_INSTALL=1 OSTREL_PACKAGE_PLATFORMS=linux bash scripts/package.sh | grep -E '^/.*\.(deb|tar\.gz)$')
made_file() { # name pattern: the one file package.sh made that matches it
    grep -E -e "$1" <<<"$made" || fail "package.sh made no file matching $1"
}

# architecture (Debian's name), tarball architecture, build folder, the VST3 validator of the
# architecture, program to start the build's programs with (none when they run here)
check_architecture() {
    local arch=$1 tarball_arch=$2 dir=$3 validator=$4
    local emulator=("${@:5}")
    local deb tarball
    deb=$(made_file "_${arch}\.deb$")
    tarball=$(made_file "-linux-${tarball_arch}\.tar\.gz$")
    echo "--- $arch: $deb and $tarball"

    # lintian warns about running as root; that is the machine, not the package.
    lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2)
    echo "lintian: no errors, no warnings"

    local scratch
    scratch=$(realpath -m "$dir/package-check")
    rm -rf "$scratch"
    mkdir -p "$scratch/home"
    dpkg-deb -x "$deb" "$scratch/root"
    local usr="$scratch/root/usr"

    desktop-file-validate "$usr/share/applications/kolvanetube.desktop"

    # The framework's generated files break two rules of the LV2 schemas that this project
    # cannot change (port properties on parameters, the UI's extension lists); anything else
    # is an error of ours.
    local lv2="$usr/lib/lv2/KolvaneTube.lv2" left
    left=$(lv2_validate "$lv2"/*.ttl 2>&1 | awk '
        /^error:/ { if (entry != "") print entry; entry = $0; next }
        /^Found/ { next }
        NF && entry != "" { entry = entry " | " $1 }
        END { if (entry != "") print entry }' |
        grep -v -e 'not in domain <http://lv2plug.in/ns/lv2core#Port> | [^|]* | http://lv2plug.in/ns/lv2core#portProperty' \
            -e ':UI | http://lv2plug.in/ns/lv2core#\(optionalFeature\|extensionData\) | ' || true)
    [[ -z $left ]] || fail "lv2_validate: $left"
    echo "lv2_validate: only the framework's known findings"

    # Run as a user does, with no --plugin and an empty home: the renderer must take the VST3
    # unpacked beside it. Here by its name through PATH; an emulator needs its path instead.
    local renderer=kolvanetube-render run
    [[ ${#emulator[@]} -eq 0 ]] || renderer=$usr/bin/kolvanetube-render
    run=$(HOME="$scratch/home" PATH="$usr/bin:$PATH" "${emulator[@]}" "$renderer" -o "$scratch/demo.wav")
    echo "$run"
    grep -q "), $usr/lib/vst3/KolvaneTube.vst3$" <<<"$run" || fail "the $arch renderer did not use the unpacked VST3"
    [[ -s $scratch/demo.wav ]] || fail "the $arch renderer wrote no demo"
    demos+=("$scratch/demo.wav")
    roots+=("$scratch/root")

    OSTREL_LV2_BUNDLE="$lv2" "${emulator[@]}" "$dir/tests/ostrel_host_tests" --gtest_filter='HostedLv2.*' --gtest_brief=1

    # Steinberg's validator on the unpacked VST3, held to the list the build's own test keeps.
    /usr/bin/python3 tests/vst3-validator/check_validator.py --expected tests/vst3-validator/expected-failures.txt \
        --bundle "$usr/lib/vst3/KolvaneTube.vst3" --log "$scratch/vst3-validator.log" -- "${emulator[@]}" "$validator"

    # JACK is the Standalone's to open when it is there, never a dependency of the package; the
    # unpacked Standalone plays a factory preset through a JACK server at the unpacked
    # renderer's level (the build's own JACK test, on the package's files). An arm64 client
    # cannot join this machine's server under qemu: there the JACK device type must be built in.
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    [[ $depends != *jack* ]] || fail "the $arch package depends on JACK: $depends"
    grep -q -a -F libjack.so.0 "$usr/bin/kolvanetube" || fail "the $arch Standalone has no JACK device type"
    if [[ ${#emulator[@]} -eq 0 ]]; then
        /usr/bin/python3 tests/standalone/check_jack.py --standalone "$usr/bin/kolvanetube" \
            --renderer "$usr/bin/kolvanetube-render" --plugin "$usr/lib/vst3/KolvaneTube.vst3" \
            --state "$usr/share/kolvanetube/presets/Bright Lead x4.state" --work "$scratch/jack"
    fi
    echo "JACK: suggested ($(dpkg-deb -f "$deb" Suggests)), not a dependency; the Standalone opens it"

    local listing top f
    listing=$(tar tzf "$tarball")
    top=$(basename "$tarball" .tar.gz)
    for f in INSTALL LICENSE COPYRIGHT bin/kolvanetube bin/kolvanetube-render \
        "lib/vst3/KolvaneTube.vst3/Contents/$tarball_arch-linux/KolvaneTube.so" lib/lv2/KolvaneTube.lv2/manifest.ttl; do
        grep -qx "$top/$f" <<<"$listing" || fail "the tarball lacks $top/$f"
    done
    echo "tarball: bundles, programs, INSTALL and licences present"
}

# The validator of each architecture, as the release and arm64 stages build it (nothing to do
# when they did).
validator_amd64=$(bash scripts/build-vst3-validator.sh "$build_dir/vst3-validator")
validator_arm64=$(bash scripts/build-vst3-validator.sh "$arm64_build_dir/vst3-validator" cmake/aarch64-linux-gnu.cmake)

demos=() roots=()
check_architecture amd64 x86_64 "$build_dir" "$validator_amd64"
check_architecture arm64 aarch64 "$arm64_build_dir" "$validator_arm64" qemu-aarch64-static -L /

cmp "${demos[@]}" || fail "the arm64 renderer's demo differs from the x86-64 one"
echo "demo: the arm64 package renders the x86-64 bits"
# The arm64 build writes its factory presets under qemu: the files must be the same bytes.
for presets in share/vst3/presets lib/lv2/KolvaneTube-presets.lv2 share/kolvanetube/presets; do
    diff -r "${roots[0]}/usr/$presets" "${roots[1]}/usr/$presets" || fail "the arm64 package's $presets differ"
done
echo "presets: the same files in both packages"
