# Pieces of the Windows cross build that the Linux build does not need: Wine as the
# emulator that runs the test executables, GoogleTest built from Debian's sources, and
# SQLite from its amalgamation (Debian ships no MinGW SQLite).

# Every Windows executable CTest starts goes through this wrapper: Wine with its own
# prefix in the build folder and its debug channels off. scripts/windows-tests starts
# that prefix's wineserver before CTest and ends it after.
set(RAVELIN_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

macro(ravelin_googletest_for_windows)
    set(RAVELIN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
        "GoogleTest sources to build for Windows")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${RAVELIN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Recent GoogleTest sources name their targets GTest::... themselves.
    foreach(library gtest gtest_main gmock gmock_main)
        if(NOT TARGET GTest::${library})
            add_library(GTest::${library} ALIAS ${library})
        endif()
    endforeach()
endmacro()

set(RAVELIN_SQLITE_AMALGAMATION "" CACHE PATH
    "Folder with sqlite3.c and sqlite3.h (scripts/fetch-sqlite-windows makes it)")
if(NOT EXISTS "${RAVELIN_SQLITE_AMALGAMATION}/sqlite3.c")
    message(FATAL_ERROR "No SQLite amalgamation in '${RAVELIN_SQLITE_AMALGAMATION}': "
                        "run scripts/fetch-sqlite-windows first")
endif()
add_library(sqlite3_amalgamation STATIC ${RAVELIN_SQLITE_AMALGAMATION}/sqlite3.c)
target_include_directories(sqlite3_amalgamation SYSTEM PUBLIC ${RAVELIN_SQLITE_AMALGAMATION})
# Serialized threading is the default; the store opens every database in that mode.
target_compile_definitions(sqlite3_amalgamation PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION)
set_target_properties(sqlite3_amalgamation PROPERTIES POSITION_INDEPENDENT_CODE OFF)
add_library(Ravelin::SQLite3 ALIAS sqlite3_amalgamation)

# The package server's HTTP library (cpp-httplib's single header) and libzip, made by
# scripts/fetch-serve-windows from Debian's sources: Debian ships no MinGW build of
# either. Without them ravelin-cli.exe has no --serve and reads no package archive.
set(RAVELIN_HTTPLIB_WINDOWS "" CACHE PATH "Folder with cpp-httplib's httplib.h")
if(EXISTS "${RAVELIN_HTTPLIB_WINDOWS}/httplib.h")
    add_library(Ravelin::HttpLib INTERFACE IMPORTED)
    target_include_directories(Ravelin::HttpLib SYSTEM INTERFACE ${RAVELIN_HTTPLIB_WINDOWS})
    # The library needs Windows Vista's socket calls at least.
    target_compile_definitions(Ravelin::HttpLib INTERFACE _WIN32_WINNT=0x0A00)
    target_link_libraries(Ravelin::HttpLib INTERFACE ws2_32)
endif()
set(RAVELIN_LIBZIP_WINDOWS "" CACHE PATH "Install folder of libzip built for Windows")
if(EXISTS "${RAVELIN_LIBZIP_WINDOWS}/lib/libzip.a")
    find_library(RAVELIN_MINGW_ZLIB NAMES libz.a z REQUIRED)
    add_library(Ravelin::Zip STATIC IMPORTED)
    set_target_properties(Ravelin::Zip PROPERTIES
        IMPORTED_LOCATION ${RAVELIN_LIBZIP_WINDOWS}/lib/libzip.a
        INTERFACE_INCLUDE_DIRECTORIES ${RAVELIN_LIBZIP_WINDOWS}/include
        INTERFACE_COMPILE_DEFINITIONS ZIP_STATIC
        INTERFACE_LINK_LIBRARIES "${RAVELIN_MINGW_ZLIB};bcrypt;advapi32")
endif()
