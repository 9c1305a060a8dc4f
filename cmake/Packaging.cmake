# Where each part of the product installs, and the two packages CPack makes from that:
# a Debian package (prefix /usr) and a tarball of the same files for unpacking by hand.
#
#   <prefix>/lib/vst3/KolvaneTube.vst3   the VST3 bundle, where Linux hosts look
#   <prefix>/lib/lv2/KolvaneTube.lv2     the LV2 bundle
#   <prefix>/bin/kolvanetube             the Standalone
#   <prefix>/bin/kolvanetube-render      the offline renderer
#
# Install rules without a component (the plug-in's, and any added elsewhere) go into
# both packages; the component "debian" only into the package (desktop entry, icon,
# man pages, /usr/share/doc), "tarball" only into the tarball (INSTALL and licences).
if(WIN32)
    # The Windows installer and the portable zip.
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackaging.cmake)
    return()
endif()
include(GNUInstallDirs)

set(OSTREL_PACKAGE_NAME kolvanetube)
# Plug-in folders are not the multiarch library folder: hosts search <prefix>/lib/vst3
# and <prefix>/lib/lv2.
set(OSTREL_VST3_INSTALL_DIR lib/vst3)
set(OSTREL_LV2_INSTALL_DIR lib/lv2)
set(OSTREL_DOC_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/doc/${OSTREL_PACKAGE_NAME}")
set(OSTREL_PACKAGE_FILES "${CMAKE_CURRENT_LIST_DIR}/package")

# The packages are made for the CPU the build targets, under the names Debian and the tarball
# give it: amd64 and x86_64 (x86-64), arm64 and aarch64 (64-bit ARM, cross-built).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(OSTREL_DEBIAN_ARCHITECTURE amd64)
    set(OSTREL_TARBALL_ARCHITECTURE x86_64)
    set(OSTREL_ARCHITECTURE_TITLE "x86-64")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(OSTREL_DEBIAN_ARCHITECTURE arm64)
    set(OSTREL_TARBALL_ARCHITECTURE aarch64)
    set(OSTREL_ARCHITECTURE_TITLE "64-bit ARM")
else()
    message(FATAL_ERROR "No package architecture for the CPU ${CMAKE_SYSTEM_PROCESSOR}")
endif()
# Whatever the builder's umask, folders in the packages are rwxr-xr-x.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# --- The bundles and programs --------------------------------------------------------------
install(DIRECTORY
    "${OSTREL_BUILT_VST3_BUNDLE_DIR}"
    DESTINATION "${OSTREL_VST3_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
install(DIRECTORY "$<TARGET_FILE_DIR:OstrelBrevik_LV2>"
    DESTINATION "${OSTREL_LV2_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
install(PROGRAMS "$<TARGET_FILE:OstrelBrevik_Standalone>"
    DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME ${OSTREL_PACKAGE_NAME})
set(OSTREL_INSTALLED_BINARIES
    "${OSTREL_VST3_INSTALL_DIR}/KolvaneTube.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux/KolvaneTube.so"
    "${OSTREL_LV2_INSTALL_DIR}/KolvaneTube.lv2/libKolvaneTube.so"
    "${CMAKE_INSTALL_BINDIR}/${OSTREL_PACKAGE_NAME}")

if(TARGET ostrel_render)
    install(PROGRAMS "$<TARGET_FILE:ostrel_render>"
        DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME ${OSTREL_PACKAGE_NAME}-render)
    list(APPEND OSTREL_INSTALLED_BINARIES "${CMAKE_INSTALL_BINDIR}/${OSTREL_PACKAGE_NAME}-render")
    # Installed, the renderer finds the installed VST3 beside it by default.
    file(RELATIVE_PATH vst3_from_bin "/${CMAKE_INSTALL_BINDIR}" "/${OSTREL_VST3_INSTALL_DIR}/KolvaneTube.vst3")
    target_compile_definitions(ostrel_render PRIVATE "OSTREL_INSTALLED_VST3_FROM_BIN=\"${vst3_from_bin}\"")
endif()

# The bundles and programs are copied as built; a stripped install (CPack's) strips them
# as Debian does, keeping only the symbols other objects link against.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(binary ${OSTREL_INSTALLED_BINARIES})
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
                --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\"
                COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()")

# --- Desktop entry, icon, man pages and documentation (Debian package) ----------------------
# The man pages carry the project's version. Debian keeps man pages and changelogs
# compressed, without a time stamp inside.
foreach(page IN ITEMS kolvanetube.1 kolvanetube-render.1)
    configure_file("${CMAKE_SOURCE_DIR}/docs/man/${page}.in" "${CMAKE_BINARY_DIR}/package/man/${page}" @ONLY)
endforeach()
set(OSTREL_COMPRESSED_DOCS)
foreach(source IN ITEMS
        "${CMAKE_BINARY_DIR}/package/man/kolvanetube.1"
        "${CMAKE_BINARY_DIR}/package/man/kolvanetube-render.1"
        "${OSTREL_PACKAGE_FILES}/changelog")
    get_filename_component(name "${source}" NAME)
    set(compressed "${CMAKE_BINARY_DIR}/package/${name}.gz")
    add_custom_command(OUTPUT "${compressed}"
        COMMAND gzip -9nc "${source}" > "${compressed}"
        DEPENDS "${source}"
        VERBATIM)
    list(APPEND OSTREL_COMPRESSED_DOCS "${compressed}")
endforeach()
add_custom_target(ostrel_package_docs ALL DEPENDS ${OSTREL_COMPRESSED_DOCS})

install(FILES "${CMAKE_BINARY_DIR}/package/kolvanetube.1.gz" "${CMAKE_BINARY_DIR}/package/kolvanetube-render.1.gz"
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT debian)
install(FILES "${OSTREL_PACKAGE_FILES}/kolvanetube.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT debian)
install(FILES "${OSTREL_PACKAGE_FILES}/kolvanetube.png"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps" COMPONENT debian)
install(FILES "${OSTREL_PACKAGE_FILES}/lintian-overrides"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME ${OSTREL_PACKAGE_NAME} COMPONENT debian)
install(FILES "${OSTREL_PACKAGE_FILES}/copyright" "${CMAKE_BINARY_DIR}/package/changelog.gz"
    "${CMAKE_SOURCE_DIR}/README.md"
    DESTINATION "${OSTREL_DOC_INSTALL_DIR}" COMPONENT debian)

# The copyright files of what the binaries carry statically (cmake/StaticLibraries.cmake): each
# library's, kept by scripts/build-libraries.sh, and GCC's for its C++ runtime.
if(OSTREL_STATIC_LIBRARIES)
    file(GLOB OSTREL_LIBRARY_LICENCES "${OSTREL_STATIC_LIBRARIES}/licences/*.copyright")
    configure_file(/usr/share/doc/gcc-12-base/copyright "${CMAKE_BINARY_DIR}/package/gcc-runtime.copyright" COPYONLY)
    list(APPEND OSTREL_LIBRARY_LICENCES "${CMAKE_BINARY_DIR}/package/gcc-runtime.copyright")
    install(FILES ${OSTREL_LIBRARY_LICENCES} DESTINATION "${OSTREL_DOC_INSTALL_DIR}/libraries" COMPONENT debian)
    install(FILES ${OSTREL_LIBRARY_LICENCES} DESTINATION licences COMPONENT tarball)
endif()

# --- The tarball's own texts -------------------------------------------------------------
configure_file("${OSTREL_PACKAGE_FILES}/INSTALL" "${CMAKE_BINARY_DIR}/package/INSTALL" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/package/INSTALL" "${CMAKE_SOURCE_DIR}/LICENSE" DESTINATION . COMPONENT tarball)
install(FILES "${OSTREL_PACKAGE_FILES}/copyright" DESTINATION . RENAME COPYRIGHT COMPONENT tarball)

# The changelog's newest entry names the version being packaged.
file(STRINGS "${OSTREL_PACKAGE_FILES}/changelog" newest_entry LIMIT_COUNT 1)
if(NOT newest_entry MATCHES "^${OSTREL_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "cmake/package/changelog: the newest entry is not for version ${PROJECT_VERSION}")
endif()

# --- CPack -------------------------------------------------------------------------------
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME ${OSTREL_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "${OSTREL_COMPANY}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${OSTREL_COMPANY} <plugins@quillfen.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "guitar overdrive pedal with a vacuum-tube gain stage")
set(CPACK_PACKAGE_DESCRIPTION_FILE "${OSTREL_PACKAGE_FILES}/description")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# One package per generator, holding the components meant for it (CPackPerGenerator.cmake).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE "${OSTREL_PACKAGE_FILES}/CPackPerGenerator.cmake")

set(CPACK_DEBIAN_PACKAGE_NAME ${OSTREL_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
# Dependencies are what dpkg-shlibdeps finds the binaries linked against, plus the X11
# libraries the framework's window code opens at run time (dlopen, which dpkg-shlibdeps
# cannot see): without them the Standalone and the plug-in windows cannot open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${OSTREL_DEBIAN_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrender1, libxrandr2")
# The window's labels need a font; the framework finds the usual ones under /usr/share/fonts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
# The Standalone also plays through JACK, whose library the framework opens at run time when
# there is one: a JACK server, or PipeWire's JACK interface (pw-jack). Without either it plays
# through ALSA as before, so neither is more than a suggestion.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2 | pipewire-jack")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The tarball unpacks into one folder named like itself (CPackPerGenerator.cmake).
set(CPACK_OSTREL_TARBALL_NAME "${OSTREL_PACKAGE_NAME}-${PROJECT_VERSION}-linux-${OSTREL_TARBALL_ARCHITECTURE}")

include(CPack)
