# What a Windows build adds to the Linux one: the image libraries Debian's framework leaves to
# the system, the version resources, and the form of paths baked into the tests and tools.

# The maths constants (M_PI) are not declared under -std=c++17 without it.
add_compile_definitions(_USE_MATH_DEFINES)

# Debian's framework compiles against the system's zlib, libpng and libjpeg instead of its own
# copies; on Windows they are static libraries (scripts/build-libraries.sh, cmake/StaticLibraries.cmake).
# Every target that compiles the framework's graphics code links these.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OSTREL_FRAMEWORK_IMAGES REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
add_library(ostrel_framework_system_libraries INTERFACE)
target_link_libraries(ostrel_framework_system_libraries INTERFACE PkgConfig::OSTREL_FRAMEWORK_IMAGES)

# The framework marks the VST3 bundle with Windows' own `attrib +s` after each build, so that
# Explorer shows the bundle with the icon its desktop.ini names. The build machine has neither
# the program nor the attribute: the installer sets it where it installs the bundle.
find_program(OSTREL_TRUE true REQUIRED)
add_executable(attrib IMPORTED)
set_target_properties(attrib PROPERTIES IMPORTED_LOCATION "${OSTREL_TRUE}")

# A path baked into a program at build time is a build machine's path; under wine the build
# machine's root is the drive Z:.
if(CMAKE_CROSSCOMPILING)
    set(OSTREL_TARGET_PATH_PREFIX "Z:")
endif()

# The version resource of one binary: the project's version, the maker and the product, and
# what this file is (`description`). Its name is the target's output file name.
set(OSTREL_COPYRIGHT_YEAR 2026)
function(ostrel_add_version_resource target description)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(OSTREL_RC_FILE_TYPE VFT_APP)
    else()
        set(OSTREL_RC_FILE_TYPE VFT_DLL)
    endif()
    string(REPLACE "." "," OSTREL_RC_VERSION_COMMAS "${PROJECT_VERSION}.0")
    set(OSTREL_RC_DESCRIPTION "${description}")
    set(OSTREL_RC_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
    set(configured "${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc.in")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/VersionInfo.rc.in" "${configured}" @ONLY)
    file(GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc" INPUT "${configured}")
    target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc")
endfunction()
