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
    # GoogleTest 1.11 and later make the GTest:: aliases themselves.
    foreach(gtest_target gtest gtest_main gmock gmock_main)
        if(NOT TARGET GTest::${gtest_target})
            add_library(GTest::${gtest_target} ALIAS ${gtest_target})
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
