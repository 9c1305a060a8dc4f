#!/usr/bin/env bash
# Builds everything and runs every test: the circuit models, the processor and editor
# through the framework, and the built VST3 bundle through a real VST3 host; then the
# same under the sanitizers, and the fuzzer on the saved-state restore. Each stage has
# its own build directory:
#   release  Release build, every test (the host soak on a virtual display)
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer (clang): unit, processor and
#            host-level tests, the host tests loading this build's own sanitized bundle
#   tsan     ThreadSanitizer (clang): the concurrency test
#   fuzz     libFuzzer with AddressSanitizer + UndefinedBehaviorSanitizer (clang) on the
#            state restore, linked from the asan stage's build (which carries the fuzzer's
#            coverage too): a fixed number of inputs from a fixed seed over the committed
#            corpus, so the same tree gives the same run on any machine
#   arm64    the whole plug-in, its tools and every test cross-built for 64-bit ARM Linux
#            with the :arm64 multiarch libraries, the tests run under qemu's emulation (the
#            soak on a virtual display): the NEON path against the same reference renders
#   package  the Debian packages and tarballs for x86-64 (the Release build) and for arm64
#            (the arm64 build), checked with lintian and used unpacked (scripts/check-package.sh)
#   daw      the Release build's VST3 and LV2 used inside Ardour, headless
#            (scripts/check-daw.sh)
#   trixie   the packages on Debian 13: installed with apt in a brand-new Debian 13 root,
#            rendering the Debian 12 demo's bits, in the project's host and in Debian 13's
#            Ardour, purged; the tarballs on Debian 13's platform libraries alone (arm64
#            under qemu); the arm64 package resolved by apt (scripts/check-trixie.sh)
#   windows  the whole product cross-built for 64-bit Windows with MinGW-w64 and every test run
#            under wine on a virtual display (the host tests load the Windows VST3 through the
#            test host built for Windows); then the installer and the zip, installed,
#            used and uninstalled in a fresh wine prefix (scripts/check-windows-package.sh)
# The release, arm64, package and windows stages also hold each VST3 they build or unpack to
# Steinberg's VST3 validator, built for its platform beside the build
# (scripts/build-vst3-validator.sh), but for the failures tests/vst3-validator/ lists.
# OSTREL_TEST_STAGES picks stages (default: all nine); OSTREL_JOBS the build and test
# parallelism (default: every core); OSTREL_FUZZ_RUNS the fuzz stage's number of inputs,
# OSTREL_FUZZ_SEED its random seed (default 1). OSTREL_FUZZ_SECONDS=N turns the fuzz
# stage into open-ended exploration for bug hunting instead: N seconds on
# OSTREL_FUZZ_WORKERS processes (default 1), growing build-asan/corpus between runs.
# OSTREL_SKIP_INSTALL=1 leaves the machine's packages alone; each stage still checks
# the tools it needs before it builds and names any that is missing.
# Each stage configures its build setup from CMakePresets.json (the release stage into
# OSTREL_BUILD_DIR, default build/; the arm64 stage into OSTREL_ARM64_BUILD_DIR, default
# build-arm64/; the package and trixie stages use both; asan and fuzz share build-asan/).
# Every stage runs even when an earlier one fails; the run fails if any stage did.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" != "--stage" ]]; then
    if [[ "${OSTREL_SKIP_INSTALL:-0}" != 1 ]]; then
        bash scripts/install-dependencies.sh
    fi
    failed=()
    for s in ${OSTREL_TEST_STAGES:-release asan tsan fuzz arm64 package daw trixie windows}; do
        SECONDS=0
        echo "=== stage $s ($(date +%T))"
        bash "$0" --stage "$s" || failed+=("$s")
        echo "=== stage $s took ${SECONDS} s"
    done
    if [[ ${#failed[@]} -gt 0 ]]; then
        echo "=== failed stages: ${failed[*]}"
        exit 1
    fi
    echo "=== all stages passed"
    exit 0
fi
s=$2

jobs=${OSTREL_JOBS:-$(nproc)}
# Every script a stage runs keeps to it too, down to the static libraries a configuration
# builds (scripts/build-libraries.sh).
export OSTREL_JOBS=$jobs
build_dir=${OSTREL_BUILD_DIR:-build}
arm64_build_dir=${OSTREL_ARM64_BUILD_DIR:-build-arm64}
suppressions="$PWD/tests/sanitizers"
# The tests and tools write scratch files; a machine's TMPDIR may point anywhere.
export TMPDIR=${TMPDIR:-/tmp}
# The framework and the tests read and write text as UTF-8 whatever the machine's locale.
export LC_ALL=C.UTF-8

# --- What each stage needs, checked before it builds -------------------------------------
missing_tool() { # tool, Debian package
    echo "stage $s cannot run: $1 is missing (Debian package $2; bash scripts/install-dependencies.sh installs it)" >&2
    exit 3
}
need_command() { # command, Debian package
    command -v "$1" >/dev/null || missing_tool "$1" "$2"
}
need_clang_runtime() { # runtime library file name
    need_command clang++ clang
    local path
    path=$(clang++ -print-file-name="$1")
    [[ -f $path ]] || missing_tool "clang's runtime $1" libclang-rt-14-dev
}
need_juce() {
    ls /usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake >/dev/null 2>&1 ||
        missing_tool "the JUCE framework (its CMake package)" juce-modules-source
}
need_xsimd() {
    [[ -f /usr/include/xsimd/xsimd.hpp ]] || missing_tool "the xsimd headers" libxsimd-dev
}
need_jack_headers() { # the Standalone's JACK device type
    pkg-config --exists jack || missing_tool "JACK's headers (their pkg-config file jack.pc)" libjack-jackd2-dev
}
need_build_tools() {
    need_command cmake cmake
    need_command ninja ninja-build
    need_command pkg-config pkg-config
    need_juce
    need_xsimd
    need_jack_headers
}
need_static_library_tools() { # scripts/build-libraries.sh unpacks Debian's source packages
    need_command dpkg-source dpkg-dev
}
need_arm64_library() { # file under /usr/lib/aarch64-linux-gnu, Debian package
    [[ -e /usr/lib/aarch64-linux-gnu/$1 ]] || missing_tool "the arm64 library $1" "$2:arm64"
}
need_arm64_tools() { # the cross compiler, the emulator and the target's libraries (multiarch)
    need_build_tools
    need_command aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
    need_command qemu-aarch64-static qemu-user-static
    [[ -e /lib/ld-linux-aarch64.so.1 ]] || missing_tool "the arm64 C library" libc6:arm64
    need_arm64_library libstdc++.so.6 libstdc++6
    need_arm64_library libgtest.a libgtest-dev
    need_arm64_library libasound.so libasound2-dev
    need_arm64_library libFLAC.a libflac-dev
    need_arm64_library libvorbisenc.a libvorbis-dev
    need_arm64_library libopus.a libopus-dev
    need_arm64_library libjack.so libjack-jackd2-dev
    need_arm64_library libX11.so libx11-dev
    need_arm64_library libXrandr.so libxrandr-dev
}
need_windows_tools() {
    need_command cmake cmake
    need_command ninja ninja-build
    need_command x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
    need_command x86_64-w64-mingw32-windres binutils-mingw-w64-x86-64
    [[ -f /usr/x86_64-w64-mingw32/lib/libz.a ]] || missing_tool "zlib for MinGW-w64" libz-mingw-w64-dev
    [[ -x /usr/lib/wine/wine64 ]] || missing_tool wine64 wine64
    need_command wineserver wine
    need_command dpkg-source dpkg-dev
    need_command makensis nsis
    need_command zip zip
    need_command unzip unzip
    [[ -f /usr/src/googletest/CMakeLists.txt ]] || missing_tool "GoogleTest's sources" googletest
    need_juce
    need_xsimd
}
need_vst3_validator_tools() { # Steinberg's validator, built from Debian's source package, and its check
    need_command dpkg-source dpkg-dev
    [[ -f /usr/share/keyrings/debian-archive-keyring.gpg ]] || missing_tool "Debian's archive keyring" debian-archive-keyring
    [[ -x /usr/bin/python3 ]] || missing_tool /usr/bin/python3 python3
}
need_display() { # the soak and the window tests run on a virtual display
    need_command xvfb-run xvfb
    need_command xauth xauth
}
need_window_tools() { # the Standalone's window used with the mouse, in screenshots
    need_command Xvfb xvfb
    need_command xdotool xdotool
    need_command import imagemagick
    need_command stream imagemagick
    need_numpy
}
need_numpy() {
    /usr/bin/python3 -c 'import numpy' 2>/dev/null || missing_tool "numpy for /usr/bin/python3" python3-numpy
}
need_jack_server() { # the Standalone's JACK test: a server, its example clients, a display
    local tool
    for tool in jackd jack_wait jack_lsp jack_connect jack_rec jack_simple_client; do
        need_command "$tool" jackd2
    done
    need_command Xvfb xvfb
    need_numpy
}
symbolizer=""
need_symbolizer() { # names the frames of a report, which the suppressions match by name
    symbolizer=$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)
    [[ -n $symbolizer ]] || missing_tool llvm-symbolizer llvm-14
}
need_sanitizer_tools() { # runtime library file name
    need_build_tools
    need_clang_runtime "$1"
    need_command ld.lld lld
    need_symbolizer
}

case $s in
    # The renderer's tests read its outputs back with SoX as well.
    release) need_build_tools; need_static_library_tools; need_command sox sox; need_command g++ g++; need_display; need_jack_server; need_window_tools; need_vst3_validator_tools ;;
    asan) need_sanitizer_tools libclang_rt.asan-x86_64.so; need_display ;;
    tsan) need_sanitizer_tools libclang_rt.tsan-x86_64.a ;;
    fuzz) need_sanitizer_tools libclang_rt.fuzzer-x86_64.a; need_command setarch util-linux ;;
    arm64) need_arm64_tools; need_static_library_tools; need_command sox sox; need_display; need_vst3_validator_tools ;;
    package)
        need_static_library_tools
        need_command g++ g++
        need_arm64_tools
        need_command dpkg-shlibdeps dpkg-dev
        need_command fakeroot fakeroot
        need_command file file
        need_command lintian lintian
        need_command desktop-file-validate desktop-file-utils
        need_command lv2_validate lv2-dev
        need_command sord_validate sordi
        need_jack_server
        need_vst3_validator_tools
        ;;
    daw)
        need_build_tools
        need_static_library_tools
        need_command g++ g++
        need_command ardour7-lua ardour
        need_numpy
        ;;
    trixie)
        need_static_library_tools
        need_command g++ g++
        need_arm64_tools
        need_command dpkg-shlibdeps dpkg-dev
        need_command fakeroot fakeroot
        need_command debootstrap debootstrap
        need_command unshare util-linux
        need_command Xvfb xvfb
        need_command xdotool xdotool
        ;;
    windows)
        need_windows_tools
        need_static_library_tools
        need_display
        need_window_tools
        need_command g++ g++
        need_command wrestool icoutils
        need_command icotool icoutils
        need_command compare imagemagick
        need_vst3_validator_tools
        ;;
    *)
        echo "unknown stage: $s" >&2
        exit 2
        ;;
esac

# Any sanitizer report ends the run with a failure; every frame is named by the same
# symbolizer on every machine, so the suppressions match alike everywhere.
symbolize=""
if [[ -n $symbolizer ]]; then
    export ASAN_SYMBOLIZER_PATH=$symbolizer
    symbolize=":symbolize=1:external_symbolizer_path=$symbolizer"
fi
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1$symbolize"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0$symbolize"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$suppressions/ubsan.supp$symbolize"
export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp$symbolize"

# Each build setup (compiler, build type, switches) is described once, in CMakePresets.json;
# a stage configures its preset and builds it.
configure_and_build() { # preset [extra configure arguments]
    cmake --preset "$1" "${@:2}"
    cmake --build --preset "$1" -j "$jobs"
}

# Steinberg's VST3 validator for a build's platform, built into the build folder; prints its path,
# which the configuration's OSTREL_VST3_VALIDATOR takes to add the validator's test.
vst3_validator() { # build folder, [toolchain file]
    bash scripts/build-vst3-validator.sh "$1/vst3-validator" "${@:2}"
}

with_display() {
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
}

# Every test runs headless, as CI does, whatever display the machine has, but those that put
# a window on a virtual screen, one at a time: the soak and the hosted window's keyboard test
# among the host tests, and the window tests (label "display").
run_tests() { # build directory: every headless test, then those on a screen
    local rc=0 on_screen='HostedSoak|HostedWindowKeyboard'
    env -u DISPLAY -u WAYLAND_DISPLAY ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 900 -E "$on_screen" -LE display || rc=1
    with_display ctest --test-dir "$1" --output-on-failure --timeout 900 -R "$on_screen" || rc=1
    with_display ctest --test-dir "$1" --output-on-failure --timeout 900 -L display --no-tests=error || rc=1
    return $rc
}

# The gate: a fixed number of inputs from a fixed seed, starting from the committed corpus
# alone (new inputs go to a scratch folder emptied first), so the run does not depend on
# the machine's speed or on earlier runs. What would make the coverage the fuzzer steers by
# differ from run to run is off: address-space randomisation (the framework's containers
# take paths that depend on where objects lie) and the harness's message-loop rounds (its
# timers fire by the clock).
fuzz_repeatable() {
    local scratch=build-asan/corpus-gate
    rm -rf "$scratch"
    mkdir -p "$scratch" build-asan/artifacts
    OSTREL_FUZZ_REPEATABLE=1 setarch "$(uname -m)" -R build-asan/tests/fuzz/ostrel_state_fuzzer "${fuzz_flags[@]}" -seed="${OSTREL_FUZZ_SEED:-1}" \
        -runs="${OSTREL_FUZZ_RUNS:-50000}" "$scratch" tests/fuzz/corpus
}

# Bug hunting: open-ended, several workers, the corpus grown by earlier hunts kept. Run
# from the build directory, where the workers write their logs (fuzz-N.log).
fuzz_explore() {
    local workers=${OSTREL_FUZZ_WORKERS:-1}
    mkdir -p build-asan/corpus build-asan/artifacts
    (cd build-asan && tests/fuzz/ostrel_state_fuzzer "${fuzz_flags[@]}" -max_total_time="$OSTREL_FUZZ_SECONDS" \
        -jobs="$workers" -workers="$workers" corpus "$OLDPWD/tests/fuzz/corpus")
}

case $s in
    release)
        validator=$(vst3_validator "$build_dir")
        cmake --preset release -B "$build_dir" -DOSTREL_VST3_VALIDATOR="$validator"
        cmake --build "$build_dir" -j "$jobs"
        run_tests "$build_dir"
        ;;
    asan)
        configure_and_build asan
        run_tests build-asan
        ;;
    tsan)
        configure_and_build tsan
        ctest --test-dir build-tsan --output-on-failure --timeout 900 -R Concurrency --no-tests=error
        ;;
    fuzz)
        # The asan stage's build, whose objects carry the fuzzer's coverage too: the fuzz build
        # preset links only the fuzzer from them.
        cmake --preset asan
        cmake --build --preset fuzz -j "$jobs"
        fuzz_flags=(-timeout=10 -rss_limit_mb=2048 -max_len=4096 -dict="$PWD/tests/fuzz/state.dict"
                    -print_final_stats=1 -artifact_prefix="$PWD/build-asan/artifacts/")
        if [[ -n ${OSTREL_FUZZ_SECONDS:-} ]]; then
            fuzz_explore
        else
            fuzz_repeatable
        fi
        ;;
    package)
        OSTREL_BUILD_DIR="$build_dir" OSTREL_ARM64_BUILD_DIR="$arm64_build_dir" \
            bash scripts/check-package.sh
        ;;
    arm64)
        validator=$(vst3_validator "$arm64_build_dir" cmake/aarch64-linux-gnu.cmake)
        cmake --preset arm64 -B "$arm64_build_dir" -DOSTREL_VST3_VALIDATOR="$validator"
        cmake --build "$arm64_build_dir" -j "$jobs"
        run_tests "$arm64_build_dir"
        ;;
    daw)
        OSTREL_BUILD_DIR="$build_dir" bash scripts/check-daw.sh
        ;;
    trixie)
        OSTREL_BUILD_DIR="$build_dir" OSTREL_ARM64_BUILD_DIR="$arm64_build_dir" \
            bash scripts/check-trixie.sh
        ;;
    windows)
        # The programs run in the build's own wine prefix (cmake/x86_64-w64-mingw32.cmake), which
        # needs a display for every framework program.
        validator=$(vst3_validator build-windows cmake/x86_64-w64-mingw32.cmake)
        configure_and_build windows -DOSTREL_VST3_VALIDATOR="$validator"
        # One wine session for the whole suite: kept running between the tests instead of
        # started again for each, its services started first with none of ctest's pipes open
        # (a service that inherited a test's output would hold ctest until it ended).
        # With many tests starting at once, wine has been seen to end a test program before it
        # ran at all (a failure in no time, with no output), so a failing test runs once more:
        # a fault in the product fails both times, and ctest's log shows both runs.
        rc=0
        with_display bash -c 'export WINEPREFIX="$PWD/build-windows/wine"; set -a; . cmake/windows/wine.env; set +a
            wineserver -p </dev/null >/dev/null 2>&1 && /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || exit 1
            ctest --test-dir build-windows --output-on-failure -j "$1" --timeout 900 --no-tests=error --repeat until-pass:2; rc=$?
            wineserver -k; exit $rc' windows-tests "$jobs" || rc=1
        # The demo is compared with the Linux renderer's, from the release stage's build.
        OSTREL_BUILD_DIR="$build_dir" bash scripts/check-windows-package.sh || rc=1
        exit $rc
        ;;
esac
