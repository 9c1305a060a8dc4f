# Where each part of the product installs on Windows. The install tree is the portable zip's
# folder as it is unpacked; the installer (cmake/package/windows/installer.nsi, made by
# scripts/package.sh) takes its parts from there to where Windows hosts look:
#
#   KolvaneTube.vst3/                       the VST3 bundle          -> %CommonProgramFiles%\VST3
#   KolvaneTube.exe                         the Standalone           -> %ProgramFiles%\Quillfen\KolvaneTube
#   kolvanetube-render.exe                  the offline renderer     -> %ProgramFiles%\Quillfen\KolvaneTube
#   presets/*.state                         the Standalone's presets -> %ProgramFiles%\Quillfen\KolvaneTube\presets
#   VST3 Presets/Quillfen/KolvaneTube/      the factory presets      -> %ProgramData%\VST3 Presets\Quillfen\KolvaneTube
#   README.txt, LICENSE.txt, COPYRIGHT.txt  what it is, how to install it by hand, the licences
set(OSTREL_PACKAGE_FILES "${CMAKE_CURRENT_LIST_DIR}/package")

install(DIRECTORY
    "${OSTREL_BUILT_VST3_BUNDLE_DIR}"
    DESTINATION .)
install(PROGRAMS "$<TARGET_FILE:OstrelBrevik_Standalone>" DESTINATION .)
set(OSTREL_INSTALLED_BINARIES "KolvaneTube.vst3/Contents/x86_64-win/KolvaneTube.vst3" "KolvaneTube.exe")

if(TARGET ostrel_render)
    install(PROGRAMS "$<TARGET_FILE:ostrel_render>" DESTINATION . RENAME kolvanetube-render.exe)
    list(APPEND OSTREL_INSTALLED_BINARIES kolvanetube-render.exe)
    # The zip keeps the bundle beside the renderer, which finds it there by default.
    target_compile_definitions(ostrel_render PRIVATE "OSTREL_INSTALLED_VST3_FROM_BIN=\"KolvaneTube.vst3\"")
endif()

# The factory presets, the same files as on Linux.
install(DIRECTORY "${OSTREL_PRESET_DIR}/vst3/"
    DESTINATION "VST3 Presets/Quillfen/KolvaneTube"
    FILES_MATCHING PATTERN "*.vstpreset")
install(DIRECTORY "${OSTREL_PRESET_DIR}/states/"
    DESTINATION presets
    FILES_MATCHING PATTERN "*.state")

# A stripped install (the packages') strips the binaries; they carry no debugging sections.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(binary ${OSTREL_INSTALLED_BINARIES})
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()")

# The texts, with Windows line ends so that every editor shows them as written.
function(ostrel_write_windows_text output)
    set(text "")
    foreach(part IN LISTS ARGN)
        file(READ "${part}" part_text)
        string(APPEND text "${part_text}")
    endforeach()
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${output}" "${text}")
endfunction()

configure_file("${OSTREL_PACKAGE_FILES}/windows/README.txt" "${CMAKE_BINARY_DIR}/package/README.in" @ONLY)
ostrel_write_windows_text("${CMAKE_BINARY_DIR}/package/README.txt" "${CMAKE_BINARY_DIR}/package/README.in")
ostrel_write_windows_text("${CMAKE_BINARY_DIR}/package/LICENSE.txt" "${CMAKE_SOURCE_DIR}/LICENSE")

# What the binaries contain: the Linux package's list, then Debian's copyright file of every
# library linked in statically (scripts/build-libraries.sh keeps those it took or built).
set(OSTREL_COPYRIGHT_PARTS "${OSTREL_PACKAGE_FILES}/windows/copyright-preface" "${OSTREL_PACKAGE_FILES}/copyright")
file(GLOB OSTREL_LIBRARY_LICENCES "${OSTREL_STATIC_LIBRARIES}/licences/*.copyright")
set(OSTREL_LICENCED_LIBRARIES "")
foreach(file IN LISTS OSTREL_LIBRARY_LICENCES)
    get_filename_component(name "${file}" NAME_WLE)
    list(APPEND OSTREL_LICENCED_LIBRARIES "${name}=${file}")
endforeach()
foreach(library IN LISTS OSTREL_LICENCED_LIBRARIES ITEMS
        "the MinGW-w64 runtime=/usr/share/doc/mingw-w64-common/copyright"
        "GCC's runtime libraries=/usr/share/doc/gcc-mingw-w64-base/copyright")
    string(REGEX REPLACE "=.*" "" name "${library}")
    string(REGEX REPLACE "^[^=]*=" "" file "${library}")
    string(MAKE_C_IDENTIFIER "${name}" heading_name)
    set(heading "${CMAKE_BINARY_DIR}/package/copyright-heading-${heading_name}")
    file(WRITE "${heading}" "\n\n=============================================================================\n${name}: Debian's copyright file\n=============================================================================\n\n")
    list(APPEND OSTREL_COPYRIGHT_PARTS "${heading}" "${file}")
endforeach()
ostrel_write_windows_text("${CMAKE_BINARY_DIR}/package/COPYRIGHT.txt" ${OSTREL_COPYRIGHT_PARTS})

# The installer's and uninstaller's icon: the product's, as the framework made it for the
# Standalone from the Linux menu entry's picture (ICON_BIG in the top CMakeLists.txt).
get_target_property(OSTREL_WINDOWS_ICON OstrelBrevik JUCE_ICON_FILE)
if(NOT OSTREL_WINDOWS_ICON)
    message(FATAL_ERROR "The framework made no Windows icon for the Standalone")
endif()
configure_file("${OSTREL_WINDOWS_ICON}" "${CMAKE_BINARY_DIR}/package/KolvaneTube.ico" COPYONLY)

install(FILES
    "${CMAKE_BINARY_DIR}/package/README.txt"
    "${CMAKE_BINARY_DIR}/package/LICENSE.txt"
    "${CMAKE_BINARY_DIR}/package/COPYRIGHT.txt"
    DESTINATION .)
