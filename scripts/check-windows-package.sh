#!/usr/bin/env bash
# The Windows packages as a Windows user meets them, under wine: makes them
# (scripts/package.sh), installs the installer silently into a fresh wine prefix, renders the
# built-in demo with the installed renderer through the installed VST3 and compares it with the
# Linux renderer's demo, bit for bit, and the installed factory presets with the Linux build's;
# then uninstalls silently and checks that no file, folder, Start-menu entry or registry key of
# the product is left. The zip's renderer is run from the
# unpacked folder and must take the bundle beside it.
#
#   OSTREL_BUILD_DIR  the Linux Release build the demo and presets are compared with (default:
#                     build); its renderer, VST3 and presets are built there first if missing
#   OSTREL_JOBS       parallel build jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."

# Wine's programs need a display, one for the whole check (its desktop process outlives a
# program it started).
if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

linux_build=${OSTREL_BUILD_DIR:-build}
jobs=${OSTREL_JOBS:-$(nproc)}
scratch="$PWD/build-windows/package-check"

fail() {
    echo "windows package check: $*" >&2
    exit 1
}

made=$(OSTREL_SKIP_INSTALL=1 OSTREL_PACKAGE_PLATFORMS=windows OSTREL_JOBS="$jobs" bash scripts/package.sh)
setup=$(grep -E -- '^/.*-setup\.exe$' <<<"$made") || fail "package.sh made no installer"
zip=$(grep -E -- '^/.*\.zip$' <<<"$made") || fail "package.sh made no zip"
echo "made $setup and $zip"

rm -rf "$scratch"
mkdir -p "$scratch"

# A prefix of its own, in the project's wine environment.
export WINEPREFIX="$scratch/wine"
set -a
. cmake/windows/wine.env
set +a
windows() { # a program and its arguments, run under wine
    /usr/lib/wine/wine64 "$@"
}
wait_for_wine() { # until every program of the prefix has ended, the registry written out
    wineserver -w
}
windows wineboot --init >/dev/null 2>&1
wait_for_wine
drive_c="$WINEPREFIX/drive_c"
# What a fresh prefix holds, to tell what the product leaves behind.
find "$drive_c" | sort >"$scratch/before.txt"

# --- Install silently -------------------------------------------------------------------------
windows "Z:$setup" /S
wait_for_wine
program="$drive_c/Program Files/Quillfen/KolvaneTube"
bundle="$drive_c/Program Files/Common Files/VST3/KolvaneTube.vst3"
presets="$drive_c/ProgramData/VST3 Presets/Quillfen/KolvaneTube"
for f in "$program/KolvaneTube.exe" "$program/kolvanetube-render.exe" "$program/uninstall.exe" \
    "$program/COPYRIGHT.txt" "$bundle/Contents/x86_64-win/KolvaneTube.vst3" \
    "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/KolvaneTube.lnk"; do
    [[ -f $f ]] || fail "the installer did not install ${f#"$drive_c/"}"
done
[[ $(ls "$presets"/*.vstpreset | wc -l) -eq 10 && $(ls "$program/presets"/*.state | wc -l) -eq 10 ]] ||
    fail "the installer did not install the ten factory presets in both forms"
windows reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KolvaneTube' /v UninstallString \
    >/dev/null 2>&1 || fail "the installer registered no uninstaller"
echo "installed: the VST3, the programs, the presets, the Start-menu entry and the uninstaller"

# --- The installed renderer, through the installed VST3 -----------------------------------------
run=$(windows 'C:\Program Files\Quillfen\KolvaneTube\kolvanetube-render.exe' -o "Z:$scratch/installed-demo.wav" | tr -d '\r')
echo "$run"
grep -qF '), C:\Program Files\Common Files\VST3\KolvaneTube.vst3' <<<"$run" ||
    fail "the installed renderer did not take the installed VST3"

# --- The Linux build's demo and presets ---------------------------------------------------------
linux_renderer="$linux_build/tools/render/ostrel_render"
linux_bundle="$linux_build/OstrelBrevik_artefacts/Release/VST3/KolvaneTube.vst3"
linux_presets="$linux_build/presets"
if [[ ! -x $linux_renderer || ! -d $linux_bundle || ! -f $linux_presets/written.stamp ]]; then
    cmake --preset release -B "$linux_build" >/dev/null
    cmake --build "$linux_build" -j "$jobs" --target ostrel_render OstrelBrevik_VST3 ostrel_factory_presets
fi
diff -r "$linux_presets/vst3" "$presets" >/dev/null && diff -r "$linux_presets/states" "$program/presets" >/dev/null ||
    fail "the installed factory presets are not the Linux build's files"
echo "the installed factory presets are the Linux build's files, byte for byte"
"$linux_renderer" --plugin "$linux_bundle" -o "$scratch/linux-demo.wav" --quiet
if ! cmp -s "$scratch/installed-demo.wav" "$scratch/linux-demo.wav"; then
    /usr/bin/python3 - "$scratch/installed-demo.wav" "$scratch/linux-demo.wav" <<'EOF' >&2 || true
# Where two float WAVs of the same layout part: the first sample that differs and the largest
# difference in units in the last place.
import struct, sys
def samples(path):
    data = open(path, "rb").read()
    at = data.index(b"data") + 8
    return struct.unpack("<%di" % ((len(data) - at) // 4), data[at:at + (len(data) - at) // 4 * 4])
def ordered(bits):  # float bit patterns in the order of the values they stand for
    return bits if bits >= 0 else -(bits & 0x7FFFFFFF)
a, b = samples(sys.argv[1]), samples(sys.argv[2])
differ = [i for i in range(min(len(a), len(b))) if a[i] != b[i]]
if len(a) != len(b):
    print("the renders differ in length: %d and %d values" % (len(a), len(b)))
if differ:
    worst = max(abs(ordered(a[i]) - ordered(b[i])) for i in differ)
    print("%d of %d values differ, the first at value %d, by up to %d ulp" % (len(differ), len(a), differ[0], worst))
EOF
    fail "the installed Windows renderer's demo differs from the Linux renderer's"
fi
echo "the installed renderer's demo equals the Linux renderer's, bit for bit"

# --- The portable zip: its renderer takes the bundle beside it ----------------------------------
unzip -q "$zip" -d "$scratch/zip"
portable=$(basename "$zip" .zip)
run=$(windows "Z:$scratch/zip/$portable/kolvanetube-render.exe" -o "Z:$scratch/zip-demo.wav" | tr -d '\r')
grep -qF "), Z:${scratch//\//\\}\\zip\\$portable\\KolvaneTube.vst3" <<<"$run" ||
    fail "the zip's renderer did not take the bundle beside it: $run"
cmp -s "$scratch/zip-demo.wav" "$scratch/installed-demo.wav" || fail "the zip's renderer's demo differs"
echo "the zip's renderer takes the bundle beside it and renders the same demo"

# --- Uninstall silently: nothing of the product may be left -------------------------------------
windows 'C:\Program Files\Quillfen\KolvaneTube\uninstall.exe' /S
wait_for_wine
left=$(comm -13 "$scratch/before.txt" <(find "$drive_c" | sort) | grep -i -e kolvanetube -e quillfen -e 'VST3 Presets' || true)
[[ -z $left ]] || fail "the uninstaller left: $left"
left=$(grep -i -l -e kolvanetube -e quillfen "$WINEPREFIX"/*.reg || true)
[[ -z $left ]] || fail "the uninstaller left registry keys in: $left"
echo "uninstalled: no file, folder or registry key of the product left"
# The prefix is kept only when something failed, to look into.
wineserver -k || true
rm -rf "$WINEPREFIX"
