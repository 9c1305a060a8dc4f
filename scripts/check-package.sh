#!/usr/bin/env bash
# The package stage of the test command: makes the packages (scripts/package.sh, in the
# Release build), checks the .deb with lintian, unpacks it into a scratch folder and uses
# what is inside as an installed copy would be used: the desktop entry is validated, the
# LV2 description is validated, the unpacked renderer plays the demo through the unpacked
# VST3 by default, and the test host loads the unpacked LV2. The tarball is checked for
# its bundles, programs and texts.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${OSTREL_BUILD_DIR:-build}
scratch="$build_dir/package-check"

fail() {
    echo "package check: $*" >&2
    exit 1
}

# The Linux packages only: the windows stage makes and checks the Windows ones.
deb=$(OSTREL_SKIP_INSTALL=1 OSTREL_PACKAGE_PLATFORMS=linux bash scripts/package.sh | tail -n 1)
tarball=$(dirname "$deb")/$(basename "$deb" _amd64.deb | sed 's/_/-/')-linux-x86_64.tar.gz
echo "made $deb and $tarball"

# lintian warns about running as root; that is the machine, not the package.
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2)
echo "lintian: no errors, no warnings"

rm -rf "$scratch"
mkdir -p "$scratch/home"
dpkg-deb -x "$deb" "$scratch/root"
usr="$PWD/$scratch/root/usr"

desktop-file-validate "$usr/share/applications/kolvanetube.desktop"

# The framework's generated files break two rules of the LV2 schemas that this project
# cannot change (port properties on parameters, the UI's extension lists); anything else
# is an error of ours.
lv2="$usr/lib/lv2/KolvaneTube.lv2"
left=$(lv2_validate "$lv2"/*.ttl 2>&1 | awk '
    /^error:/ { if (entry != "") print entry; entry = $0; next }
    /^Found/ { next }
    NF && entry != "" { entry = entry " | " $1 }
    END { if (entry != "") print entry }' |
    grep -v -e 'not in domain <http://lv2plug.in/ns/lv2core#Port> | [^|]* | http://lv2plug.in/ns/lv2core#portProperty' \
        -e ':UI | http://lv2plug.in/ns/lv2core#\(optionalFeature\|extensionData\) | ' || true)
[[ -z $left ]] || fail "lv2_validate: $left"
echo "lv2_validate: only the framework's known findings"

# Run by its name as a user does, with no --plugin and an empty home: the renderer must
# take the VST3 unpacked beside it.
run=$(HOME="$PWD/$scratch/home" PATH="$usr/bin:$PATH" kolvanetube-render -o "$scratch/demo.wav")
echo "$run"
grep -q "), $usr/lib/vst3/KolvaneTube.vst3$" <<<"$run" || fail "the renderer did not use the unpacked VST3"
[[ -s $scratch/demo.wav ]] || fail "the renderer wrote no demo"

OSTREL_LV2_BUNDLE="$lv2" "$build_dir/tests/ostrel_host_tests" --gtest_filter='HostedLv2.*' --gtest_brief=1

listing=$(tar tzf "$tarball")
top=$(basename "$tarball" .tar.gz)
for f in INSTALL LICENSE COPYRIGHT bin/kolvanetube bin/kolvanetube-render \
    lib/vst3/KolvaneTube.vst3/Contents/x86_64-linux/KolvaneTube.so lib/lv2/KolvaneTube.lv2/manifest.ttl; do
    grep -qx "$top/$f" <<<"$listing" || fail "the tarball lacks $top/$f"
done
echo "tarball: bundles, programs, INSTALL and licences present"
