# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the posix-threads compilers: the
# framework needs std::thread); the programs built run under wine (ctest and GoogleTest's test
# discovery go through the emulator, so does a build step that runs a program of the project).
#
# OSTREL_STATIC_LIBRARIES names the folder where scripts/build-libraries.sh windows installed
# the libraries Debian's framework expects from the system (libpng, libjpeg-turbo, ...); zlib
# comes from Debian's libz-mingw-w64-dev.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(OSTREL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OSTREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OSTREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OSTREL_MINGW_TRIPLE}-windres)

# Debian's wine64 loader itself: /usr/bin/wine only dispatches to it, with a hint about the
# 32-bit wine printed on every run. The programs run in a wine prefix of the build's own
# (OSTREL_WINEPREFIX, made on first use), in the project's wine environment (windows/wine.env).
find_program(OSTREL_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(OSTREL_WINE64 wine64 REQUIRED)
set(OSTREL_WINEPREFIX "${CMAKE_BINARY_DIR}/wine" CACHE PATH "The wine prefix the build's programs run in")
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/windows/wine.env" OSTREL_WINE_ENVIRONMENT REGEX "^[A-Z]+=")
set(CMAKE_CROSSCOMPILING_EMULATOR env "WINEPREFIX=${OSTREL_WINEPREFIX}" ${OSTREL_WINE_ENVIRONMENT} "${OSTREL_WINE64}")

set(CMAKE_FIND_ROOT_PATH /usr/${OSTREL_MINGW_TRIPLE})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OSTREL_STATIC_LIBRARIES)
if(OSTREL_STATIC_LIBRARIES)
    list(APPEND CMAKE_FIND_ROOT_PATH "${OSTREL_STATIC_LIBRARIES}")
endif()
# pkg-config reads the target's .pc files only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${OSTREL_STATIC_LIBRARIES}/lib/pkgconfig:/usr/${OSTREL_MINGW_TRIPLE}/lib/pkgconfig")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The framework's CMake package is the build machine's: its juceaide (binary data, resource
# scripts) runs here, and its module sources compile for any target.
file(GLOB OSTREL_HOST_JUCE_DIRS "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake/JUCE-*")
if(OSTREL_HOST_JUCE_DIRS AND NOT JUCE_DIR)
    list(GET OSTREL_HOST_JUCE_DIRS 0 JUCE_DIR)
    set(JUCE_DIR "${JUCE_DIR}" CACHE PATH "The framework's CMake package")
endif()

# Every binary links the C++ runtime, the threads library and the libraries above statically,
# so it imports only DLLs that every Windows has.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)
