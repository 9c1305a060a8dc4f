# Fails unless every binary given needs only libraries that every current Linux has, in versions
# that Debian 12 (the oldest Debian served) and Ubuntu 22.04 have: the C library family and the loader, the C++
# runtime and libgcc (which the build links statically, but which every system has), and ALSA for
# the programs named in ALSA_USERS. The X11 libraries are not linked at all: the framework opens
# them at run time. Anything else (zlib, libpng, FreeType, FLAC, ...) must be linked in, or a
# system without that very soname could not start the program.
#
#   cmake -DREADELF=<readelf> "-DBINARIES=<file>|<file>..." "-DALSA_USERS=<file>|..." -P LinkedLibraries.cmake
cmake_minimum_required(VERSION 3.22)

set(platform_libraries
    libc.so.6 libm.so.6 libpthread.so.0 libdl.so.2 librt.so.1 libresolv.so.2
    ld-linux-x86-64.so.2 ld-linux-aarch64.so.1 libstdc++.so.6 libgcc_s.so.1)
# The newest symbol version of each of their families that a binary may ask for: Debian 12's
# (GCC 12), but for glibc 2.35 rather than Debian 12's 2.36, so that Ubuntu 22.04 runs them too.
set(newest_GLIBC 2.35)
set(newest_GLIBCXX 3.4.30)
set(newest_CXXABI 1.3.13)
set(newest_GCC 12.0.0)

string(REPLACE "|" ";" binaries "${BINARIES}")
string(REPLACE "|" ";" alsa_users "${ALSA_USERS}")
set(failures "")
foreach(binary IN LISTS binaries)
    execute_process(COMMAND "${READELF}" --wide --dynamic --version-info "${binary}"
        OUTPUT_VARIABLE table RESULT_VARIABLE result ERROR_VARIABLE errors)
    if(NOT result EQUAL 0 OR NOT table MATCHES "\\(NEEDED\\)")
        string(APPEND failures "\n  ${binary}: readelf found no dynamic section ${errors}")
        continue()
    endif()

    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]]+\\]" entries "${table}")
    set(needed "")
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" library "${entry}")
        list(APPEND needed "${library}")
        if(library IN_LIST platform_libraries)
            continue()
        endif()
        if(library STREQUAL "libasound.so.2" AND binary IN_LIST alsa_users)
            continue()
        endif()
        string(APPEND failures "\n  ${binary}: needs ${library}, which is not one of the libraries every Linux has")
    endforeach()

    # What the binary asks of each library's symbol versions (the version-needs section).
    set(newest "")
    foreach(family IN ITEMS GLIBC GLIBCXX CXXABI GCC)
        string(REGEX MATCHALL "Name: ${family}_[0-9.]+" versions "${table}")
        set(highest "")
        foreach(version IN LISTS versions)
            string(REGEX REPLACE "^Name: ${family}_" "" version "${version}")
            if(highest STREQUAL "" OR version VERSION_GREATER highest)
                set(highest "${version}")
            endif()
        endforeach()
        if(highest STREQUAL "")
            continue()
        endif()
        list(APPEND newest "${family}_${highest}")
        if(highest VERSION_GREATER newest_${family})
            string(APPEND failures "\n  ${binary}: needs ${family}_${highest}, newer than the ${family}_${newest_${family}} every system served has")
        endif()
    endforeach()
    if(table MATCHES "Name: GLIBC_PRIVATE")
        string(APPEND failures "\n  ${binary}: needs GLIBC_PRIVATE, which no other C library build provides")
    endif()
    list(JOIN needed " " needed)
    list(JOIN newest " " newest)
    message(STATUS "${binary}: ${needed}; newest ${newest}")
endforeach()

if(failures)
    message(FATAL_ERROR "Binaries that would not start on every current Linux:${failures}")
endif()
