# The factory presets: made at build time (tools/presets) and installed where each
# format's hosts look for them. Under the install prefix (/usr for the Debian package;
# plug-in folders are lib/lv2, not the multiarch library folder):
#   share/vst3/presets/Quillfen/KolvaneTube/*.vstpreset   VST3 preset browsers
#   lib/lv2/KolvaneTube-presets.lv2/                      LV2 hosts, beside the plug-in
#   share/kolvanetube/presets/*.state                     the Standalone's "Load a saved state"
add_subdirectory(tools/presets)

# On Windows the installer puts them where Windows hosts look (cmake/WindowsPackaging.cmake).
if(WIN32)
    return()
endif()
install(DIRECTORY "${OSTREL_PRESET_DIR}/vst3/"
    DESTINATION share/vst3/presets/Quillfen/KolvaneTube
    FILES_MATCHING PATTERN "*.vstpreset")
install(DIRECTORY "${OSTREL_PRESET_DIR}/lv2/KolvaneTube-presets.lv2"
    DESTINATION lib/lv2)
install(DIRECTORY "${OSTREL_PRESET_DIR}/states/"
    DESTINATION share/kolvanetube/presets
    FILES_MATCHING PATTERN "*.state")
