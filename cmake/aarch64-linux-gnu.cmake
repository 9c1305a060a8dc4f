# Cross-building the whole plug-in for 64-bit ARM Linux with Debian's cross compiler and the
# target's libraries from Debian's multiarch (:arm64 development packages). The framework's
# CMake package, its juceaide and the header-only libraries are the build machine's own; the
# programs built (tests, the framework's LV2 helper, the preset writer) run under qemu's
# user-mode emulation, which CMake puts in front of them at build time and ctest at test time.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and CMake packages of the target live in the multiarch folders
# (/usr/lib/aarch64-linux-gnu); Debian's cross compiler searches them and /usr/include itself.
# The static libraries the shipped binaries link (scripts/build-libraries.sh arm64, in the folder
# OSTREL_STATIC_LIBRARIES) come first.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OSTREL_STATIC_LIBRARIES)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
if(OSTREL_STATIC_LIBRARIES)
    set(ENV{PKG_CONFIG_LIBDIR} "${OSTREL_STATIC_LIBRARIES}/lib/pkgconfig:$ENV{PKG_CONFIG_LIBDIR}")
endif()

# The framework's CMake files come from the build machine's juce-modules-source.
file(GLOB OSTREL_HOST_JUCE_DIRS "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake/JUCE-*")
if(OSTREL_HOST_JUCE_DIRS AND NOT JUCE_DIR)
    list(GET OSTREL_HOST_JUCE_DIRS 0 JUCE_DIR)
    set(JUCE_DIR "${JUCE_DIR}" CACHE PATH "The framework's CMake package (the build machine's)")
endif()

# No binfmt handler is assumed: every arm64 program is started through qemu, which finds the
# target's loader and libraries under / (multiarch).
find_program(OSTREL_QEMU_AARCH64 qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${OSTREL_QEMU_AARCH64};-L;/")
