# A JUCE-based static library compiles the framework's module sources into itself
# and links them privately. Targets that link such a library (tests, host tools)
# must not compile the modules a second time, but they do need the library's
# include paths and compile definitions to use the framework's headers.
function(ostrel_use_juce_objects_of consumer provider)
    target_link_libraries(${consumer} PRIVATE ${provider})
    target_include_directories(${consumer} PRIVATE
        "$<TARGET_GENEX_EVAL:${provider},$<TARGET_PROPERTY:${provider},INCLUDE_DIRECTORIES>>")
    target_compile_definitions(${consumer} PRIVATE
        "$<TARGET_GENEX_EVAL:${provider},$<TARGET_PROPERTY:${provider},COMPILE_DEFINITIONS>>")
endfunction()
