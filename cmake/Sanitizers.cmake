# Instrumented builds that hunt for the faults a host would pay for: memory errors and
# undefined behaviour (OSTREL_SANITIZE=address, which also enables the undefined-behaviour
# checks), data races between the audio, message and host threads (OSTREL_SANITIZE=thread),
# and coverage for the libFuzzer targets (OSTREL_BUILD_FUZZERS, clang only).
#
# The flags go on every target of the project, the framework's module sources included,
# because they are compiled into our own targets: a race or an overflow inside the
# framework, caused by how we call it, is found as well. Configure these builds as
# RelWithDebInfo: Release adds the framework's -O3 after the flags set here.
set(OSTREL_SANITIZE "" CACHE STRING "Instrument the whole build: address (with undefined) or thread")
set_property(CACHE OSTREL_SANITIZE PROPERTY STRINGS "" address thread)

set(ostrel_instrumentation "")

if(OSTREL_SANITIZE STREQUAL "address")
    list(APPEND ostrel_instrumentation -fsanitize=address,undefined)
elseif(OSTREL_SANITIZE STREQUAL "thread")
    list(APPEND ostrel_instrumentation -fsanitize=thread)
elseif(NOT OSTREL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "OSTREL_SANITIZE must be empty, 'address' or 'thread', not '${OSTREL_SANITIZE}'")
endif()

if(OSTREL_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "The fuzz targets need clang's libFuzzer: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    # Coverage feedback everywhere; only the fuzz executables link libFuzzer's own main.
    list(APPEND ostrel_instrumentation -fsanitize=fuzzer-no-link)
endif()

set(ostrel_instrumented_link_options "")

if(OSTREL_SANITIZE STREQUAL "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # The VST3 bundle is a shared object linked with --no-undefined, and the host tests
    # load it into a sanitized executable: both must use one shared copy of the runtime.
    # It lives in clang's own directory, so the binaries carry its path. libFuzzer wants the
    # static runtime first: a target whose OSTREL_STATIC_SANITIZER_RUNTIME is on (the fuzz
    # programs, which load no bundle) links that one instead.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                    OUTPUT_VARIABLE ostrel_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(ostrel_asan_runtime_dir "${ostrel_asan_runtime}" DIRECTORY)
    set(shared_runtime "$<NOT:$<BOOL:$<TARGET_PROPERTY:OSTREL_STATIC_SANITIZER_RUNTIME>>>")
    list(APPEND ostrel_instrumented_link_options
        "$<${shared_runtime}:-shared-libasan>" "$<${shared_runtime}:-Wl,-rpath,${ostrel_asan_runtime_dir}>")
endif()

if(ostrel_instrumentation AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Instrumented links of the framework's objects are slow with the default linker.
    find_program(OSTREL_LLD ld.lld)
    if(OSTREL_LLD)
        list(APPEND ostrel_instrumented_link_options -fuse-ld=lld)
    endif()
endif()

if(ostrel_instrumentation)
    # Readable stacks at a fraction of the cost of full debug information, which for the
    # framework's amalgamated module sources would dominate compile and link time.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(ostrel_debug_info -gline-tables-only)
    else()
        set(ostrel_debug_info -g1)
    endif()
    # -O1 after the build type's own level: the instrumented framework sources compile
    # far faster, and the checks are what these builds are for, not speed.
    add_compile_options(${ostrel_instrumentation} -O1 -fno-omit-frame-pointer ${ostrel_debug_info})
    add_link_options(${ostrel_instrumentation} ${ostrel_instrumented_link_options})
    message(STATUS "Instrumented build: ${ostrel_instrumentation}")
endif()

# The framework's drawing and window modules are its three longest compiles, and the
# undefined-behaviour checks add half again to the longest (juce_gui_basics: about 190 s
# with address checks alone, 290 s with both, on one core). They are the framework's own
# widgets, far from the audio path and the state restore, so they keep the address
# checks (the editor tests run through them) but drop the undefined-behaviour ones and the
# fuzzer's coverage, since no fuzz input reaches them.
set(ostrel_framework_gui_units
    "${JUCE_MODULES_DIR}/juce_gui_basics/juce_gui_basics.cpp"
    "${JUCE_MODULES_DIR}/juce_gui_extra/juce_gui_extra.cpp"
    "${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp")
set(ostrel_framework_gui_options "")
if(OSTREL_SANITIZE STREQUAL "address")
    list(APPEND ostrel_framework_gui_options -fno-sanitize=undefined)
endif()
if(OSTREL_BUILD_FUZZERS)
    list(APPEND ostrel_framework_gui_options -fno-sanitize=fuzzer-no-link)
    # The framework's message loop and timer thread run on the clock, so the coverage they
    # would report differs from run to run; without it a fuzz run from one seed repeats.
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_events/juce_events.cpp" PROPERTIES
        COMPILE_OPTIONS "-fno-sanitize=fuzzer-no-link")
endif()
if(ostrel_framework_gui_options)
    set_source_files_properties(${ostrel_framework_gui_units} PROPERTIES COMPILE_OPTIONS "${ostrel_framework_gui_options}")
endif()
