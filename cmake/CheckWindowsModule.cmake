# Checks a built Windows program or DLL with objdump (run as a test with cmake -P):
#   -DOBJDUMP=<objdump> -DMODULE=<file> [-DEXPORTS=<name,name,...>]
# Every DLL it imports must be a part of Windows, so the deliverables ship alone (no MinGW runtime, zlib,
# libpng ...), and each name in EXPORTS must be exported (a VST3 host looks them up by name).
# When a new import is truly a Windows system DLL, add it to the list below.
cmake_minimum_required(VERSION 3.22)

set(system_dlls
    advapi32 bcrypt comctl32 comdlg32 crypt32 d2d1 d3d11 dwmapi dwrite dxgi gdi32 gdiplus imm32 kernel32
    msvcrt ole32 oleaut32 opengl32 powrprof rpcrt4 setupapi shell32 shlwapi user32 userenv uxtheme version
    winhttp wininet winmm ws2_32 wsock32)

foreach(variable OBJDUMP MODULE)
    if(NOT ${variable})
        message(FATAL_ERROR "CheckWindowsModule: ${variable} not given")
    endif()
endforeach()
if(NOT EXISTS "${MODULE}")
    message(FATAL_ERROR "No such module: ${MODULE}")
endif()

execute_process(COMMAND "${OBJDUMP}" -p "${MODULE}" OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${OBJDUMP} -p failed on ${MODULE}")
endif()

set(problems "")
string(REPLACE "," ";" EXPORTS "${EXPORTS}")

string(REGEX MATCHALL "DLL Name: [^\r\n]+" import_lines "${headers}")
if(NOT import_lines)
    list(APPEND problems "no imports found: is this a PE module?")
endif()
foreach(line IN LISTS import_lines)
    string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
    string(TOLOWER "${dll}" dll_lower)
    string(REGEX REPLACE "\\.dll$" "" stem "${dll_lower}")
    if(NOT stem IN_LIST system_dlls AND NOT stem MATCHES "^api-ms-win-")
        list(APPEND problems "imports ${dll}, which is not a Windows system DLL")
    endif()
endforeach()

set(exported "")
string(FIND "${headers}" "[Ordinal/Name Pointer] Table" table_start)
if(table_start GREATER_EQUAL 0)
    string(SUBSTRING "${headers}" ${table_start} -1 table)
    string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\r\n]+" export_lines "${table}")
    foreach(line IN LISTS export_lines)
        string(REGEX REPLACE "^\n\t\\[ *[0-9]+\\] " "" name "${line}")
        list(APPEND exported "${name}")
    endforeach()
endif()
foreach(name IN LISTS EXPORTS)
    if(NOT name IN_LIST exported)
        list(APPEND problems "does not export ${name}")
    endif()
endforeach()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "${MODULE}:\n  ${text}")
endif()
list(LENGTH import_lines import_count)
message(STATUS "${MODULE}: ${import_count} system DLL imports; exports ${EXPORTS}")
