# Checks TessalyAPI.dll from its PE headers (objdump -p), on the build machine: the export
# table names exactly the nine C functions, undecorated, and nothing C++; the DLL imports no
# MinGW run-time DLL (it is linked statically).
#   cmake -DOBJDUMP=<x86_64-w64-mingw32-objdump> -DLIBRARY=<TessalyAPI.dll> -P check_dll_exports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY}
                OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${LIBRARY} failed: ${status}")
endif()

# The names follow "[Ordinal/Name Pointer] Table", one "\t[   n] Name" line each.
string(FIND "${headers}" "[Ordinal/Name Pointer] Table" start)
if(start EQUAL -1)
    message(FATAL_ERROR "${LIBRARY} has no export name table")
endif()
string(SUBSTRING "${headers}" ${start} -1 table)
string(FIND "${table}" "\n\n" end) # the table ends at the first empty line
if(NOT end EQUAL -1)
    string(SUBSTRING "${table}" 0 ${end} table)
endif()
string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n]+" rows "${table}")
set(exported "")
foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\n\t\\[ *[0-9]+\\] " "" name "${row}")
    list(APPEND exported "${name}")
endforeach()
list(SORT exported)

set(expected TessalyAdd TessalyClose TessalyExecute TessalyGetNICs TessalyInit TessalyOpen
             TessalyQuit TessalyRefresh TessalyStatus)
foreach(name IN LISTS exported)
    if(name MATCHES "^_Z")
        message(SEND_ERROR "C++ name exported: ${name}")
    endif()
endforeach()
if(NOT exported STREQUAL expected)
    message(SEND_ERROR "exported: ${exported}\nexpected: ${expected}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
foreach(import IN LISTS imports)
    if(import MATCHES "(libstdc\\+\\+|libgcc|libwinpthread)")
        message(SEND_ERROR "imports a MinGW run-time DLL: ${import}")
    endif()
endforeach()
message(STATUS "exports: ${exported}")
