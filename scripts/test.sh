#!/usr/bin/env bash
# Builds everything and runs every test: the circuit models, the processor and editor
# through the framework, and the built VST3 bundle through a real VST3 host.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh

jobs=$(nproc)
build_dir=${OSTREL_BUILD_DIR:-build}

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j "$jobs"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 600
