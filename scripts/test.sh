#!/usr/bin/env bash
# Builds everything and runs every test: the circuit models, the processor and editor
# through the framework, and the built VST3 bundle through a real VST3 host; then the
# same under the sanitizers, and the fuzzer on the saved-state restore. Each stage has
# its own build directory:
#   release  Release build, every test (the host soak on a virtual display)
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer (clang): unit, processor and
#            host-level tests, the host tests loading this build's own sanitized bundle
#   tsan     ThreadSanitizer (clang): the concurrency test
#   fuzz     libFuzzer with AddressSanitizer + UndefinedBehaviorSanitizer (clang):
#            arbitrary bytes into the state restore for a bounded time
# OSTREL_TEST_STAGES picks stages (default: all four); OSTREL_JOBS the build and test
# parallelism (default: every core); OSTREL_FUZZ_SECONDS the fuzzing time (default 75),
# OSTREL_FUZZ_SEED its random seed (default 1).
# Every stage runs even when an earlier one fails; the run fails if any stage did.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" != "--stage" ]]; then
    bash scripts/install-dependencies.sh
    failed=()
    for s in ${OSTREL_TEST_STAGES:-release asan tsan fuzz}; do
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
fuzz_seconds=${OSTREL_FUZZ_SECONDS:-75}
build_dir=${OSTREL_BUILD_DIR:-build}
suppressions="$PWD/tests/sanitizers"

# Any sanitizer report ends the run with a failure.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$suppressions/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp"

# The sanitized builds: clang (its runtimes, and it compiles the framework faster), -O1
# (the instrumented code adds its own line tables), no benchmarks and no tools.
clang_sanitized=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                 "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG"
                 -DOSTREL_BUILD_BENCHMARKS=OFF -DOSTREL_BUILD_TOOLS=OFF)

# The soak opens the plug-in's window, so it runs on a virtual display when there is one.
with_display() {
    if command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    else
        "$@"
    fi
}

run_tests() { # build directory: every test, then the soak on its own
    local rc=0
    ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 900 -E HostedSoak || rc=1
    with_display ctest --test-dir "$1" --output-on-failure --timeout 900 -R HostedSoak || rc=1
    return $rc
}

case $s in
    release)
        cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
        cmake --build "$build_dir" -j "$jobs"
        run_tests "$build_dir"
        ;;
    asan)
        cmake -S . -B build-asan "${clang_sanitized[@]}" -DOSTREL_SANITIZE=address
        cmake --build build-asan -j "$jobs"
        run_tests build-asan
        ;;
    tsan)
        cmake -S . -B build-tsan "${clang_sanitized[@]}" -DOSTREL_SANITIZE=thread
        cmake --build build-tsan -j "$jobs" --target ostrel_plugin_tests
        ctest --test-dir build-tsan --output-on-failure --timeout 900 -R Concurrency --no-tests=error
        ;;
    fuzz)
        cmake -S . -B build-fuzz "${clang_sanitized[@]}" -DOSTREL_SANITIZE=address -DOSTREL_BUILD_FUZZERS=ON \
            -DOSTREL_BUILD_TESTS=OFF
        cmake --build build-fuzz -j "$jobs" --target ostrel_state_fuzzer
        # New inputs go to the build directory; the committed seeds are only read.
        mkdir -p build-fuzz/corpus build-fuzz/artifacts
        # A fixed seed, so a run that finds something can be repeated as it was.
        build-fuzz/tests/fuzz/ostrel_state_fuzzer -seed="${OSTREL_FUZZ_SEED:-1}" -max_total_time="$fuzz_seconds" -timeout=10 \
            -rss_limit_mb=2048 -max_len=4096 -dict=tests/fuzz/state.dict -print_final_stats=1 \
            -artifact_prefix=build-fuzz/artifacts/ build-fuzz/corpus tests/fuzz/corpus
        ;;
    *)
        echo "unknown stage: $s" >&2
        exit 2
        ;;
esac
