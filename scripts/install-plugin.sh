#!/usr/bin/env bash
# Builds the plug-in in Release and installs it where hosts look for it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh

build_dir=${OSTREL_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j "$(nproc)" --target OstrelBrevik_VST3

bundle="$build_dir/OstrelBrevik_artefacts/Release/VST3/KolvaneTube.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/KolvaneTube.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/KolvaneTube.vst3"
