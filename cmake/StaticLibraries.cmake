# The shipped builds (the release, arm64 and windows setups) link every library from outside the
# framework and the C and C++ runtimes statically, from OSTREL_STATIC_LIBRARIES: the folder
# scripts/build-libraries.sh fills once from Debian's packages (run here, at configure time; it
# returns at once when the folder is up to date). Each library has a pkg-config file there that
# names its whole static chain, found before the system's, so a target links one the usual way:
#
#   find_package(PkgConfig REQUIRED)
#   pkg_check_modules(OSTREL_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
#   target_link_libraries(my_target PRIVATE PkgConfig::OSTREL_SNDFILE)
#
# The framework's own look-ups (FreeType, libpng, libjpeg) find them the same way. Builds that
# ship nothing (the sanitizer and fuzz setups) leave the variable empty and link the system's
# shared libraries from the same pkg-config names.
#
# On Linux the C++ runtime and libgcc go into every binary too (-static-libstdc++
# -static-libgcc), and a shared object (the VST3 and LV2 bundles) exports none of the symbols of
# what it linked statically: a host may have loaded any version of the C++ runtime, or another
# plug-in's copy of zlib or FreeType, and neither can bind to ours nor ours to theirs. The
# binaries then need only the C library family, ALSA and the X11 libraries the framework opens
# at run time (tests/linux/LinkedLibraries.cmake holds them to that).

# The rest of the shipped link on Linux, once the framework's targets and the plug-in's exist:
# Debian's framework names zlib bare (the system's shared one), and a bundle exports its entry
# points alone (cmake/linux/plugin-exports.map; the framework leaves the C++ templates it
# instantiates visible).
function(ostrel_link_as_shipped)
    if(NOT OSTREL_STATIC_LIBRARIES OR WIN32)
        return()
    endif()
    get_target_property(framework_core_libraries juce_core INTERFACE_LINK_LIBRARIES)
    list(TRANSFORM framework_core_libraries REPLACE "^z$" "${OSTREL_STATIC_LIBRARIES}/lib/libz.a")
    set_target_properties(juce_core PROPERTIES INTERFACE_LINK_LIBRARIES "${framework_core_libraries}")
    foreach(bundle IN ITEMS OstrelBrevik_VST3 OstrelBrevik_LV2)
        target_link_options(${bundle} PRIVATE "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/linux/plugin-exports.map")
        set_property(TARGET ${bundle} APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/linux/plugin-exports.map")
    endforeach()
endfunction()

set(OSTREL_STATIC_LIBRARIES "" CACHE PATH "Folder of the static libraries of a shipped build (scripts/build-libraries.sh)")
if(NOT OSTREL_STATIC_LIBRARIES)
    return()
endif()

if(WIN32)
    set(ostrel_library_target windows)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(ostrel_library_target arm64)
else()
    set(ostrel_library_target amd64)
endif()
execute_process(
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/build-libraries.sh" ${ostrel_library_target} "${OSTREL_STATIC_LIBRARIES}"
    RESULT_VARIABLE ostrel_library_result)
if(NOT ostrel_library_result EQUAL 0)
    message(FATAL_ERROR "scripts/build-libraries.sh ${ostrel_library_target} ${OSTREL_STATIC_LIBRARIES} failed")
endif()
# The cross toolchain files put the folder first in PKG_CONFIG_LIBDIR; a native build searches
# it before the system's folders.
set(ENV{PKG_CONFIG_PATH} "${OSTREL_STATIC_LIBRARIES}/lib/pkgconfig")

if(NOT WIN32)
    # Unused sections go too: the C++ runtime's random_device would otherwise ask for glibc
    # 2.36's arc4random, which nothing here calls, and keep Ubuntu 22.04 (glibc 2.35) out.
    add_link_options(-static-libstdc++ -static-libgcc LINKER:--as-needed LINKER:--gc-sections)
    foreach(kind IN ITEMS SHARED MODULE)
        # -z text: a library without position-independent code fails the link rather than
        # leaving the loader to patch the plug-in's code.
        string(APPEND CMAKE_${kind}_LINKER_FLAGS " -Wl,--exclude-libs,ALL -Wl,-z,text")
    endforeach()
endif()

