#!/usr/bin/env bash
# The one command: from a fresh Debian 12 machine to a pedal you can hear and see.
#
# Installs what the machine lacks, builds in Release (incrementally: a second run only
# rebuilds what changed), installs the plug-in where hosts look for it
#   VST3        ~/.vst3/KolvaneTube.vst3
#   LV2         ~/.lv2/KolvaneTube.lv2
#   Standalone  ~/.local/bin/KolvaneTube
# with the factory presets where each format's hosts look for them
#   VST3        ~/.vst3/presets/Quillfen/KolvaneTube/*.vstpreset
#   LV2         ~/.lv2/KolvaneTube-presets.lv2
#   Standalone  ~/.local/share/kolvanetube/presets/*.state
# and renders the built-in guitar demo through the installed VST3 into one folder:
# the dry and processed demo as WAV, a picture comparing them and a screenshot of the
# plug-in window. With the kolvanetube package installed as well, hosts would list two copies
# of the plug-in: the script says so at the end, and how to keep just one.
#
#   bash scripts/install-plugin.sh [renderer options, e.g. --set drive=12 --set tubeType=0]
#
#   OSTREL_BUILD_DIR  build folder (default: build)
#   OSTREL_DEMO_DIR   output folder (default: out/demo)
#   OSTREL_JOBS       parallel build jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build_dir=${OSTREL_BUILD_DIR:-build}
demo_dir=${OSTREL_DEMO_DIR:-out/demo}
jobs=${OSTREL_JOBS:-$(nproc)}
product=KolvaneTube

step() { printf '\n== %s\n' "$*"; }

step "Checking the build tools and libraries"
bash scripts/install-dependencies.sh

step "Building (Release) in $build_dir"
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
    cmake --preset release -B "$build_dir"
fi
targets=(OstrelBrevik_VST3 OstrelBrevik_LV2 OstrelBrevik_Standalone ostrel_factory_presets ostrel_render ostrel_compare)
# The window screenshot comes from its own tool, when this checkout has it.
if cmake --build "$build_dir" --target help 2>/dev/null | grep -q '^ostrel_editor_snapshot:'; then
    targets+=(ostrel_editor_snapshot)
fi
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"

artefacts="$build_dir/OstrelBrevik_artefacts/Release"
vst3_bundle="$HOME/.vst3/$product.vst3"
lv2_bundle="$HOME/.lv2/$product.lv2"
standalone="$HOME/.local/bin/$product"

step "Installing"
# Replace whole bundles so no file of an older build lingers inside them.
install_bundle() {
    local from=$1 to=$2
    mkdir -p "$(dirname "$to")"
    rm -rf "$to.installing"
    cp -R "$from" "$to.installing"
    rm -rf "$to"
    mv "$to.installing" "$to"
    echo "  $to"
}
install_bundle "$artefacts/VST3/$product.vst3" "$vst3_bundle"
install_bundle "$artefacts/LV2/$product.lv2" "$lv2_bundle"
mkdir -p "$(dirname "$standalone")"
install -m 755 "$artefacts/Standalone/$product" "$standalone"
echo "  $standalone"

# The factory presets: the LV2 bundle is ours alone and replaced whole; the other two
# folders may also hold the user's own presets, so ours are copied over theirs by name.
presets="$build_dir/presets"
vst3_presets="$HOME/.vst3/presets/Quillfen/$product"
state_presets="$HOME/.local/share/kolvanetube/presets"
install_bundle "$presets/lv2/$product-presets.lv2" "$HOME/.lv2/$product-presets.lv2"
mkdir -p "$vst3_presets" "$state_presets"
cp "$presets/vst3/"*.vstpreset "$vst3_presets/"
echo "  $vst3_presets/ ($(ls "$presets/vst3" | wc -l) factory presets)"
cp "$presets/states/"*.state "$state_presets/"
echo "  $state_presets/ (the same presets for the Standalone's \"Load a saved state\")"

step "Rendering the demo through $vst3_bundle"
mkdir -p "$demo_dir"
dry="$demo_dir/demo-dry.wav"
processed="$demo_dir/demo-processed.wav"
comparison="$demo_dir/demo-comparison.png"
screenshot="$demo_dir/editor-screenshot.png"

previous_hash=""
if [[ -f "$processed" ]]; then
    previous_hash=$(sha256sum "$processed" | cut -d' ' -f1)
fi

"$build_dir/tools/render/ostrel_render" --plugin "$vst3_bundle" \
    --dry-output "$dry" -o "$processed" --compensate-latency "$@"
"$build_dir/tools/plots/ostrel_compare" "$dry" "$processed" "$comparison" >/dev/null

snapshot_tool="$build_dir/tools/editor-snapshot/ostrel_editor_snapshot"
if [[ -x "$snapshot_tool" ]]; then
    "$snapshot_tool" "$screenshot" >/dev/null
    have_screenshot=yes
else
    have_screenshot=no
fi

step "Made"
show() { printf '  %-50s %s\n' "$(realpath "$1")" "$2"; }
show "$dry" "the demo as it went in: a synthesised guitar DI phrase"
show "$processed" "the demo through the pedal (the installed VST3)"
show "$comparison" "waveforms and spectra, dry against processed"
if [[ $have_screenshot == yes ]]; then
    show "$screenshot" "the plug-in window"
else
    echo "  (no window screenshot: $snapshot_tool is not part of this build)"
fi

new_hash=$(sha256sum "$processed" | cut -d' ' -f1)
if [[ -n $previous_hash && $previous_hash == "$new_hash" ]]; then
    echo "  The processed audio is bit for bit the same as the last run's."
elif [[ -n $previous_hash ]]; then
    echo "  The processed audio differs from the last run's (different build or settings)."
fi

echo
echo "Installed: $vst3_bundle, $lv2_bundle and $standalone."
echo "Rescan plug-ins in your DAW to find \"$product\" by Quillfen (Fx / Distortion);"
echo "its factory presets show in the host's preset browser."
case ":$PATH:" in
    *":$HOME/.local/bin:"*) echo "Play without a DAW: $product" ;;
    *) echo "Play without a DAW: $standalone (add ~/.local/bin to PATH to type just $product)" ;;
esac

# The Debian package puts a copy of the same plug-in where hosts look too: say so, and how to
# keep just one.
if dpkg-query -W -f='${Status}' kolvanetube 2>/dev/null | grep -q "install ok installed"; then
    package_version=$(dpkg-query -W -f='${Version}' kolvanetube)
    cat <<NOTE

NOTE: the kolvanetube package (version $package_version) is installed as well, so this machine
now has two copies of $product: the package's in /usr/lib/vst3 and /usr/lib/lv2, and this
build's in ~/.vst3 and ~/.lv2. VST3 hosts list the plug-in twice; LV2 hosts see one plug-in
in two places and take the first they find (usually ~/.lv2). Keep one of them:
  this build only:    sudo apt purge kolvanetube
  the package only:   rm -rf "$vst3_bundle" "$lv2_bundle" "$HOME/.lv2/$product-presets.lv2"
NOTE
fi
