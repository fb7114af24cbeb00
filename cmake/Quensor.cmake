# Build helpers shared by every folder.

# Adds each listed folder that holds a CMakeLists.txt.
function(quensor_add_folders)
    foreach(folder IN LISTS ARGN)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
            add_subdirectory(${folder})
        endif()
    endforeach()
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

# quensor_test(NAME SOURCES src... [LIBS lib...] [SERIAL])
# One GoogleTest program; ctest lists each of its cases, and each case runs in its own process
# with a fresh $QUENSOR_HOME (see tests/support/TestMain.cpp). SERIAL runs its cases while no other
# test runs (for a case that restarts the shared test server).
include(GoogleTest)
function(quensor_test name)
    cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE quensor_testsupport ${T_LIBS})
    set(serial "")
    if(T_SERIAL)
        set(serial RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                   SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
                   ${serial})
endfunction()

# Every *_test.cpp of the calling folder becomes a test program of its own, linked with LIBS.
function(quensor_glob_tests)
    cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    foreach(test IN LISTS tests)
        get_filename_component(name ${test} NAME_WE)
        # A *_serial_test.cpp runs alone.
        set(serial "")
        if(name MATCHES "_serial_test$")
            set(serial SERIAL)
        endif()
        quensor_test(${name} SOURCES ${test} LIBS ${T_LIBS} ${serial})
    endforeach()
    quensor_add_subfolders()
endfunction()

# Adds the .h and .cpp files of the calling folder (and the .qrc files) to a target.
function(quensor_glob_sources target)
    file(GLOB sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    target_sources(${target} PRIVATE ${sources})
endfunction()
