# The LV2 bundle's description, completed after the framework has written it: the
# framework declares a bare lv2:Plugin with no class, licence or homepage, and rewrites
# manifest.ttl on every build of the LV2 target. The step below runs after its helper
# (post-build steps run in the order they were added) and adds cmake/lv2/kolvanetube.ttl.
set(OSTREL_LV2_DESCRIPTION "${CMAKE_BINARY_DIR}/lv2/kolvanetube.ttl")
configure_file("${CMAKE_CURRENT_LIST_DIR}/lv2/kolvanetube.ttl.in" "${OSTREL_LV2_DESCRIPTION}" @ONLY)

add_custom_command(TARGET OstrelBrevik_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
        "-DBUNDLE=$<TARGET_FILE_DIR:OstrelBrevik_LV2>"
        "-DDESCRIPTION=${OSTREL_LV2_DESCRIPTION}"
        "-DURI=${OSTREL_LV2_URI}"
        -P "${CMAKE_CURRENT_LIST_DIR}/lv2/ExtendManifest.cmake"
    VERBATIM)
# A changed description relinks the plug-in, which runs the helper and the step above.
set_property(TARGET OstrelBrevik_LV2 APPEND PROPERTY LINK_DEPENDS "${OSTREL_LV2_DESCRIPTION}")
