#!/usr/bin/env bash
# Renders the screenshots in docs/ from the real editor, headless: the default window, the
# window with boost and oversampling on, and the info card open on each of its tabs; and, on
# a virtual display, the window with the keyboard on the Gain knob, its focus mark showing.
#   OSTREL_BUILD_DIR   build folder to use (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh

build_dir=${OSTREL_BUILD_DIR:-build}
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
    cmake --preset release -B "$build_dir"
fi
cmake --build "$build_dir" -j "${OSTREL_JOBS:-$(nproc)}" --target ostrel_editor_snapshot

snapshot="$build_dir/tools/editor-snapshot/ostrel_editor_snapshot"
mkdir -p docs
"$snapshot" docs/window-default.png
"$snapshot" docs/window-boost-os.png --set boost=1 --set osEnable=1
"$snapshot" docs/window-info.png --overlay info
"$snapshot" docs/window-libraries.png --overlay libraries
# The keyboard's focus needs the window on a screen: a virtual one unless there is a display.
on_screen=()
[[ -n ${DISPLAY:-} ]] || on_screen=(xvfb-run -a -s "-screen 0 1280x1024x24")
"${on_screen[@]}" "$snapshot" docs/window-keyboard-focus.png --focus Gain
