#!/usr/bin/env bash
# The Windows packages as a Windows user meets them, under wine: makes them
# (scripts/package.sh), installs the installer silently into a fresh wine prefix, checks the
# product's icon on the installer, the uninstaller and the Standalone, the size and the entries
# of the uninstall key, renders the built-in demo with the installed renderer through the
# installed VST3 and compares it with the Linux renderer's demo, bit for bit, and the installed
# factory presets with the Linux build's, and runs Steinberg's VST3 validator on the installed
# VST3. The zip's renderer is run from the unpacked folder
# and must take the bundle beside it. Then it uninstalls silently, with the VST3 folder made by
# the installer and the Standalone never run: no file, folder, Start-menu entry or registry key
# of the product may be left, nor the VST3 folder. Installed again beside another plug-in, the
# Standalone's window is used with the mouse (tests/standalone/check_window.py: a click on a
# switch and a drag on a knob must change what it draws) and closed, which saves its settings;
# uninstalled, exactly those settings are left, with the other plug-in and its VST3 folder.
# Last, with an empty VST3 folder there before, the installer's and uninstaller's first pages
# are opened to read their window titles, and the uninstaller leaves the empty folder.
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
version=$(basename "$setup" -windows-x64-setup.exe)
version=${version#KolvaneTube-}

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
program="$drive_c/Program Files/Quillfen/KolvaneTube"
vst3_folder="$drive_c/Program Files/Common Files/VST3"
bundle="$vst3_folder/KolvaneTube.vst3"
presets="$drive_c/ProgramData/VST3 Presets/Quillfen/KolvaneTube"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KolvaneTube'
# Where the Standalone keeps a user's settings: %APPDATA%\KolvaneTube, under drive C:.
appdata=$(windows cmd /c echo '%APPDATA%' | tr -d '\r')
appdata=${appdata#C:\\}
settings_file="${appdata//\\//}/KolvaneTube/KolvaneTube.settings"

install_silently() {
    windows "Z:$setup" /S
    wait_for_wine
}
uninstall_silently() {
    windows 'C:\Program Files\Quillfen\KolvaneTube\uninstall.exe' /S
    wait_for_wine
}
snapshot() { # name: every path of the prefix's drive C:, to tell what a round adds or removes
    find "$drive_c" | sort >"$scratch/$1.txt"
}
# After an uninstall, of the paths of the product's or in the VST3 folders it shares (the
# wine prefix's own come and go): those the round made that are still there must be exactly
# the expected ones (one a line, under drive C:), and none of those there before may be gone;
# no registry key may name the product.
expect_left() { # snapshot taken before installing, expected paths
    local made gone
    ours() { sed "s|^$drive_c/||" | grep -i -e kolvanetube -e quillfen -e vst3 || true; }
    made=$(comm -13 "$scratch/$1.txt" <(find "$drive_c" | sort) | ours)
    [[ $made == "${2:-}" ]] || fail "the uninstaller left: ${made:-nothing}; expected: ${2:-nothing}"
    gone=$(comm -23 "$scratch/$1.txt" <(find "$drive_c" | sort) | ours)
    [[ -z $gone ]] || fail "the uninstaller removed what was there before: $gone"
    made=$(grep -i -l -e kolvanetube -e quillfen "$WINEPREFIX"/*.reg || true)
    [[ -z $made ]] || fail "the uninstaller left registry keys in: $made"
}
# The pictures of an .ico file, as the checksums of the files icotool writes of them.
icon_pictures() { # .ico file, folder to write them into
    mkdir -p "$2"
    icotool -x -o "$2" "$1" && (cd "$2" && sha256sum -- * | cut -d' ' -f1 | sort)
}
# Whether each icon of a program (every one of its icon resources) shows the product's pictures.
shows_product_icon() { # program
    local groups="$scratch/icons/$(basename "$1")" ico
    mkdir -p "$groups"
    wrestool -x --type=14 -o "$groups" "$1"
    [[ -n $(ls "$groups") ]] || return 1
    for ico in "$groups"/*.ico; do
        [[ $(icon_pictures "$ico" "${ico%.ico}") == "$product_icon" ]] || return 1
    done
}

# --- The product's icon ----------------------------------------------------------------------------
# The framework's .ico of the product, made from the Linux menu entry's picture: its largest
# picture is that one, but for the rounding of the framework's icon writer.
icon="$PWD/build-windows/package/KolvaneTube.ico"
product_icon=$(icon_pictures "$icon" "$scratch/icons/product")
largest=$(ls "$scratch/icons/product/"*_256x256x32.png)
compare -metric AE -fuzz 2% "$largest" cmake/package/kolvanetube.png null: 2>/dev/null ||
    fail "the Windows icon is not the picture of cmake/package/kolvanetube.png"
shows_product_icon "$setup" || fail "the installer does not show the product's icon"

# --- Install silently, the VST3 folder not there before ----------------------------------------
snapshot fresh
[[ ! -e $vst3_folder ]] || fail "a fresh prefix holds a VST3 folder already"
install_silently
for f in "$program/KolvaneTube.exe" "$program/kolvanetube-render.exe" "$program/uninstall.exe" \
    "$program/COPYRIGHT.txt" "$bundle/Contents/x86_64-win/KolvaneTube.vst3" "$bundle/desktop.ini" \
    "$bundle/Plugin.ico" "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/KolvaneTube.lnk"; do
    [[ -f $f ]] || fail "the installer did not install ${f#"$drive_c/"}"
done
[[ $(ls "$presets"/*.vstpreset | wc -l) -eq 10 && $(ls "$program/presets"/*.state | wc -l) -eq 10 ]] ||
    fail "the installer did not install the ten factory presets in both forms"
windows reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1 || fail "the installer registered no uninstaller"
for binary in "$program/KolvaneTube.exe" "$program/uninstall.exe"; do
    shows_product_icon "$binary" || fail "${binary#"$drive_c/"} does not show the product's icon"
done
cmp -s "$bundle/Plugin.ico" "$icon" || fail "the installed bundle's Plugin.ico is not the product's icon"
# Explorer shows a folder's desktop.ini only in a system folder, and the file itself hidden.
[[ $(windows cmd /c attrib 'C:\Program Files\Common Files\VST3\KolvaneTube.vst3' | tr -d '\r') == " S "* &&
    $(windows cmd /c attrib 'C:\Program Files\Common Files\VST3\KolvaneTube.vst3\desktop.ini' | tr -d '\r') == *S*H* ]] ||
    fail "the installed bundle is not marked for Explorer to show its icon"
# Settings > Apps shows the size of the installed files, in KiB.
size=$(windows reg query "$uninstall_key" /v EstimatedSize | tr -d '\r' | sed -n 's/.*REG_DWORD *0x\([0-9a-f]*\)$/\1/p')
[[ -n $size ]] || fail "the uninstall key gives no EstimatedSize"
installed=$(find "$program" "$bundle" "$presets" -type f ! -name uninstall.exe -printf '%s\n' |
    awk '{ bytes += $1 } END { printf "%d", bytes / 1024 }')
(( 100 * (16#$size - installed) <= installed && 100 * (installed - 16#$size) <= installed )) ||
    fail "the uninstall key's EstimatedSize, $((16#$size)) KiB, is not the $installed KiB installed"
echo "installed: the VST3, the programs, the presets, the Start-menu entry and the uninstaller, each with the" \
    "product's icon; the uninstall key gives $((16#$size)) KiB ($installed KiB installed)"

# --- The installed renderer, through the installed VST3 -----------------------------------------
run=$(windows 'C:\Program Files\Quillfen\KolvaneTube\kolvanetube-render.exe' -o "Z:$scratch/installed-demo.wav" | tr -d '\r')
echo "$run"
grep -qF '), C:\Program Files\Common Files\VST3\KolvaneTube.vst3' <<<"$run" ||
    fail "the installed renderer did not take the installed VST3"
# Its help names the places it looks in on Windows, not Linux's.
help=$(windows 'C:\Program Files\Quillfen\KolvaneTube\kolvanetube-render.exe' --help | tr -d '\r')
grep -qF '%CommonProgramFiles%\VST3\KolvaneTube.vst3' <<<"$help" && ! grep -qF '~/.vst3' <<<"$help" ||
    fail "the installed renderer's help does not name the Windows places it takes the VST3 from"

# --- Steinberg's validator on the installed VST3, held to the list the build's own test keeps ----
validator=$(OSTREL_JOBS="$jobs" bash scripts/build-vst3-validator.sh build-windows/vst3-validator cmake/x86_64-w64-mingw32.cmake)
/usr/bin/python3 tests/vst3-validator/check_validator.py --expected tests/vst3-validator/expected-failures.txt \
    --bundle 'C:\Program Files\Common Files\VST3\KolvaneTube.vst3' --log "$scratch/vst3-validator.log" \
    -- /usr/lib/wine/wine64 "$validator"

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

# --- Uninstall silently, the Standalone never run: nothing may be left ------------------------
uninstall_silently
expect_left fresh
echo "uninstalled: no file, folder or registry key of the product left, nor the VST3 folder it made"

# --- Beside another plug-in: the Standalone's window, then what the uninstaller keeps ----------
other="$vst3_folder/Other.vst3/Contents/x86_64-win"
mkdir -p "$other"
echo "another plug-in" >"$other/Other.vst3"
snapshot beside-another
install_silently
/usr/bin/python3 tests/standalone/check_window.py --display "$DISPLAY" --settings "$drive_c/$settings_file" \
    --work "$scratch/window" --standalone /usr/lib/wine/wine64 'C:\Program Files\Quillfen\KolvaneTube\KolvaneTube.exe' ||
    fail "the installed Standalone's window did not follow the mouse (screenshots in $scratch/window)"
wait_for_wine
uninstall_silently
expect_left beside-another "$(printf '%s\n%s' "$(dirname "$settings_file")" "$settings_file")"
echo "uninstalled: the other plug-in and the VST3 folder kept, and the Standalone's settings, $settings_file"
rm -rf "$vst3_folder/Other.vst3" "$drive_c/$(dirname "$settings_file")"

# --- An empty VST3 folder there before: the windows' titles; the folder kept ---------------------
# The title a program's first window shows; the window is then cancelled (Escape).
first_title() { # program and its arguments
    windows "$@" >/dev/null 2>&1 &
    local window title
    window=$(timeout 60 xdotool search --sync --onlyvisible --name '^KolvaneTube' | head -1) ||
        fail "$1 showed no window"
    title=$(xdotool getwindowname "$window")
    xdotool windowfocus --sync "$window" key Escape
    wait_for_wine
    echo "$title"
}
snapshot empty-vst3-folder
title=$(first_title "Z:$setup")
[[ $title == "KolvaneTube $version Setup" ]] || fail "the installer's window is titled \"$title\""
install_silently
title=$(first_title 'C:\Program Files\Quillfen\KolvaneTube\uninstall.exe')
[[ $title == "KolvaneTube $version Uninstall" ]] || fail "the uninstaller's window is titled \"$title\""
uninstall_silently
expect_left empty-vst3-folder
[[ -d $vst3_folder ]] || fail "the uninstaller removed the VST3 folder that was there before it"
echo "the installer's and uninstaller's windows are titled \"KolvaneTube $version Setup\" and \"... Uninstall\";" \
    "uninstalled, the empty VST3 folder that was there before is kept"

# The prefix is kept only when something failed, to look into.
wineserver -k || true
rm -rf "$WINEPREFIX"
