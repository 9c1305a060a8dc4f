# Fails unless every binary given imports only DLLs that every 64-bit Windows has: the C++
# runtime, the threads library and the image, compression and audio-file libraries must be inside
# the binaries (linked statically), or a machine without MinGW's DLLs could not load them.
#
#   cmake -DOBJDUMP=<objdump> "-DBINARIES=<file>|<file>..." -P ImportedDlls.cmake
cmake_minimum_required(VERSION 3.22)

set(system_dlls
    advapi32 comctl32 comdlg32 crypt32 dxgi gdi32 imm32 kernel32 msvcrt ole32 oleaut32 rpcrt4
    setupapi shell32 shlwapi user32 version winmm wininet ws2_32 wsock32)

string(REPLACE "|" ";" binaries "${BINARIES}")
set(failures "")
foreach(binary IN LISTS binaries)
    execute_process(COMMAND "${OBJDUMP}" -p "${binary}" OUTPUT_VARIABLE table RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        string(APPEND failures "\n  ${binary}: objdump could not read it")
        continue()
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" entries "${table}")
    if(NOT entries)
        string(APPEND failures "\n  ${binary}: no import table found")
    endif()
    set(imported "")
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE "^DLL Name: " "" dll "${entry}")
        string(STRIP "${dll}" dll)
        list(APPEND imported "${dll}")
        string(TOLOWER "${dll}" name)
        string(REGEX REPLACE "\\.dll$" "" name "${name}")
        if(NOT name IN_LIST system_dlls)
            string(APPEND failures "\n  ${binary}: imports ${dll}, which Windows does not have")
        endif()
    endforeach()
    message(STATUS "${binary}: ${imported}")
endforeach()

if(failures)
    message(FATAL_ERROR "Binaries that would not load on a plain Windows:${failures}")
endif()
