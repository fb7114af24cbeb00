# Build helpers shared by every folder.

# How much debug information the build carries: "full" (-g, a developer's build), "lines" (-g1) or
# "none" (the test command's build, where compiling is most of the time and a debugger is never used).
set(QUENSOR_DEBUG_INFO full CACHE STRING "Debug information: full, lines or none")
set_property(CACHE QUENSOR_DEBUG_INFO PROPERTY STRINGS full lines none)
if(QUENSOR_DEBUG_INFO STREQUAL "none")
    add_compile_options(-g0)
elseif(QUENSOR_DEBUG_INFO STREQUAL "lines")
    add_compile_options(-g1)
elseif(NOT QUENSOR_DEBUG_INFO STREQUAL "full")
    message(FATAL_ERROR "QUENSOR_DEBUG_INFO is '${QUENSOR_DEBUG_INFO}': give full, lines or none")
endif()

# The tree's own path stays out of what the compiler writes (__FILE__ in the tests' assertions, the debug
# information's paths), so that the compiler cache serves a clone at another path: CMake's unity sources
# include each source by its absolute path, which the cache's base folder (scripts/test) does not rewrite.
# A debugger finds the sources from the clone's root.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)

# QUENSOR_SANITIZE=address,undefined builds everything under the named sanitizers (scripts/test gives it
# its own build folder). A finding ends the program (the halt_on_error that scripts/test sets), so a test
# that meets one fails. UBSan stays recoverable in the build: a check built not to recover ends the program
# before its suppressions are read, and those hold the findings inside Qt's own headers.
set(QUENSOR_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined (empty: none)")
#
# The instrumented build compiles at -O1, the level the sanitizers are made for: at -O2 the compiler spends
# about half as long again on instrumented code (a unity source of the core library: 48 s of compile time at
# -O2, 33 s at -O1, 17 s without instrumentation), and what the checks find is the same.
if(QUENSOR_SANITIZE)
    add_compile_options(-fsanitize=${QUENSOR_SANITIZE} -fno-omit-frame-pointer -O1)
    add_link_options(-fsanitize=${QUENSOR_SANITIZE})
endif()

# The libraries and the test programs compile as unity builds (a few sources to one compiler run), so
# their sources keep file-local names apart from each other's. Off for a build that checks each source alone.
option(QUENSOR_UNITY_BUILD "Compile the libraries and test programs as unity builds" ON)
function(quensor_unity_build target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${QUENSOR_UNITY_BUILD})
endfunction()

# Adds each listed folder that holds a CMakeLists.txt. A listed folder without one is reported rather
# than skipped in silence: by a warning when it holds sources, else in one status line of folders to come
# (a folder of shared headers only, such as tests/capture, needs none).
function(quensor_add_folders)
    set(absent "")
    foreach(folder IN LISTS ARGN)
        set(path ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
        if(EXISTS ${path}/CMakeLists.txt)
            add_subdirectory(${folder})
        else()
            # Sources of its own but no CMakeLists.txt: a folder someone forgot to join.
            file(GLOB own LIST_DIRECTORIES false ${path}/*.cpp)
            if(own)
                message(WARNING "${path} is listed and holds files but no CMakeLists.txt: it is not built")
            else()
                list(APPEND absent ${folder})
            endif()
        endif()
    endforeach()
    if(absent)
        file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        if(here STREQUAL "")
            set(here ".")
        endif()
        list(JOIN absent ", " names)
        message(STATUS "Listed folders not in the tree yet (in ${here}/): ${names}")
    endif()
endfunction()

# Adds every direct sub-folder that holds a CMakeLists.txt, in name order.
function(quensor_add_subfolders)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
           AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# The headers that nearly every test reads, compiled once for all test programs.
set(QUENSOR_TEST_PCH
    <gtest/gtest.h>
    <QApplication> <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QString> <QStringList> <QVariant>
    <QWidget>
    <functional> <memory> <string> <vector>)

# quensor_test(NAME SOURCES src... [LIBS lib...] [SERIAL])
# One GoogleTest program; ctest lists each of its cases, and each case runs in its own process
# with a fresh $QUENSOR_HOME (see tests/support/TestMain.cpp). SERIAL runs its cases while no other
# test runs (for a case that restarts the shared test server). The first test program compiles the
# shared precompiled header; every later one reuses it, so all test programs must keep the same flags.
include(GoogleTest)
option(QUENSOR_TEST_WHOLE "Also run each test program whole, all its cases in one process" OFF)
function(quensor_test name)
    cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    # Test code compiles at -O0 whatever the build type: the test sources (GoogleTest's assertion macros
    # expand into long functions) are most of the build's compile time, nearly all of it spent optimising
    # and instrumenting those functions (a test source: 3.5 s at -O0, 4.8 s at -O1; under the sanitizers
    # 6.5 s and 17 s), while a case's time is spent in the code under test, which is in the libraries and
    # programs and keeps the build type's level.
    # A unity build includes each test source into another, so GCC takes a fixture in a source's
    # anonymous namespace for one in a header and warns of every case derived from it.
    target_compile_options(${name} PRIVATE -O0 -Wno-subobject-linkage)
    # A few test sources to one compiler run: loading the shared precompiled header costs an empty source
    # about as much as compiling a small one.
    quensor_unity_build(${name})
    set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE 4)
    # The moc source of a test program is empty (a test file's Q_OBJECT classes include their moc file).
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    target_link_libraries(${name} PRIVATE quensor_testsupport ${T_LIBS})
    get_property(pchOwner GLOBAL PROPERTY QUENSOR_TEST_PCH_OWNER)
    if(pchOwner)
        target_precompile_headers(${name} REUSE_FROM ${pchOwner})
    else()
        target_precompile_headers(${name} PRIVATE ${QUENSOR_TEST_PCH})
        set_property(GLOBAL PROPERTY QUENSOR_TEST_PCH_OWNER ${name})
    endif()
    set(serial "")
    if(T_SERIAL)
        set(serial RUN_SERIAL TRUE)
    endif()
    # Its cases' cost where ctest has timed none of them yet (a fresh clone), so that the programs of
    # long cases start first rather than end the run (QUENSOR_TEST_COSTS, tests/CMakeLists.txt).
    set(cost "")
    foreach(entry IN LISTS QUENSOR_TEST_COSTS)
        if(entry MATCHES "^${name}=([0-9.]+)$")
            set(cost COST ${CMAKE_MATCH_1})
        endif()
    endforeach()
    # A process whose cases were all skipped exits with 77 (the test main), and with a sanitizer's code
    # when a finding ends it after the skip. The test main never prints the "[  SKIPPED ]" text that
    # gtest_discover_tests matches, so the exit code alone decides. A case's name carries no printed
    # parameter value (which may hold spaces or a memory address), so ctest keeps its time from run to run.
    gtest_discover_tests(${name}
        NO_PRETTY_VALUES NO_PRETTY_TYPES
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                   SKIP_RETURN_CODE 77
                   ${serial} ${cost})
    # With QUENSOR_TEST_WHOLE the whole program runs in one process as well (NAME.whole): a case that
    # leans on what an earlier case left behind, or leaves what breaks a later one, fails there, where one
    # process per case hides it.
    if(QUENSOR_TEST_WHOLE)
        add_test(NAME ${name}.whole COMMAND ${name} --gtest_brief=1)
        set_tests_properties(${name}.whole PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 1800
                             SKIP_RETURN_CODE 77 LABELS whole ${serial})
    endif()
endfunction()

# The *_test.cpp files of the calling folder become ONE test program, linked with LIBS and named after
# the folder below tests/ (tests/platform/sql: platform_sql_tests), so each helper of a test file keeps
# internal linkage (under a different name from another file's: the unity build compiles a few files at
# once) and each suite name is its file's own. A *_serial_test.cpp stays a program of its
# own, whose cases run while no other test runs. Sub-folders with a CMakeLists.txt join in name order.
function(quensor_glob_tests)
    cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    list(SORT tests)
    set(together "")
    foreach(test IN LISTS tests)
        get_filename_component(name ${test} NAME_WE)
        if(name MATCHES "_serial_test$")
            quensor_test(${name} SOURCES ${test} LIBS ${T_LIBS} SERIAL)
        else()
            list(APPEND together ${test})
        endif()
    endforeach()
    if(together)
        file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
        string(REPLACE "/" "_" program "${folder}_tests")
        quensor_test(${program} SOURCES ${together} LIBS ${T_LIBS})
    endif()
    quensor_add_subfolders()
endfunction()

# Adds the .h and .cpp files of the calling folder (and the .qrc files) to a target.
function(quensor_glob_sources target)
    file(GLOB sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    target_sources(${target} PRIVATE ${sources})
endfunction()
