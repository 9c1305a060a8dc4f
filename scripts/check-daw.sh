#!/usr/bin/env bash
# The daw stage of the test command: the pedal inside a real DAW. Builds (or reuses) the
# Release build, points a headless Ardour (Debian's ardour7-lua on its Dummy audio
# backend) at this build's VST3 and LV2 and nothing else, and runs the checks of
# tests/daw/check_daw.py: sound against the project's renderer, a saved project reopened
# in a new Ardour, timing with oversampling, automation, and damaged stored states.
#
# Ardour sees only the fresh bundles: it runs with a private home (its configuration,
# plug-in cache and scan log start empty), VST3_PATH and LV2_PATH name the build's
# bundles, the LV2 search (lilv) then reads no other folder, and of the VST3 folders it
# always searches (~/.vst3, /usr/local/lib/vst3, /usr/lib/vst3) it loads only bundles
# scanned into its cache, which holds the build's bundle alone. The first check confirms
# that Ardour lists exactly one KolvaneTube of each format, from the build.
#
# OSTREL_DAW_INSTALLED=PREFIX checks the bundles installed under PREFIX (lib/vst3, lib/lv2, as
# the package puts them) instead, and builds nothing: the Release build's renderer, which the
# sound is measured against, must be there already. OSTREL_DAW_SCRATCH moves the scratch folder
# (default BUILD_DIR/daw-check). Ardour is the machine's: Debian 12's ardour7 or 13's ardour8.
# Options are passed on to check_daw.py, e.g. `--only timing` for the checks so named.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${OSTREL_BUILD_DIR:-build}
jobs=${OSTREL_JOBS:-$(nproc)}
scratch=${OSTREL_DAW_SCRATCH:-$PWD/$build_dir/daw-check}
installed=${OSTREL_DAW_INSTALLED:-}
release="$PWD/$build_dir/OstrelBrevik_artefacts/Release"
ardour=$(cd /usr/lib && ls -d ardour[0-9]* 2>/dev/null | sort -V | tail -n 1)
[[ -n $ardour ]] || { echo "daw: Ardour is not installed (Debian package ardour)" >&2; exit 3; }
scanner=/usr/lib/$ardour/ardour-vst3-scanner

if [[ -z $installed ]]; then
    # The same configuration as the test command's Release stage, so the two share one build.
    cmake --preset release -B "$build_dir" >/dev/null
    cmake --build "$build_dir" -j "$jobs" --target OstrelBrevik_VST3 OstrelBrevik_LV2 ostrel_render
fi

rm -rf "$scratch"
mkdir -p "$scratch/home/.config" "$scratch/home/.cache" "$scratch/home/.local/share" "$scratch/work"
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export OSTREL_ARDOUR=$ardour
if [[ -n $installed ]]; then
    export VST3_PATH="$installed/lib/vst3" LV2_PATH="$installed/lib/lv2"
else
    export VST3_PATH="$release/VST3" LV2_PATH="$release/LV2"
fi

# Ardour keeps a VST3's description in its cache and takes the cache as stale when it is
# not newer than the plug-in's module, to the second: a scan in the second the build
# wrote the module would be thrown away.
module="$VST3_PATH/KolvaneTube.vst3/Contents/x86_64-linux/KolvaneTube.so"
while (($(date +%s) <= $(stat -c %Y "$module"))); do
    sleep 0.2
done
LD_LIBRARY_PATH=/usr/lib/$ardour timeout --kill-after=10 60 "$scanner" -q -f "$VST3_PATH/KolvaneTube.vst3" ||
    { echo "daw: Ardour's VST3 scanner failed or hung on the bundle" >&2; exit 1; }

/usr/bin/python3 tests/daw/check_daw.py --build "$build_dir" --work "$scratch/work" "$@"
