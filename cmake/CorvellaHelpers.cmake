# corvella_add_library(NAME <target> [UNITY] [SOURCES ...] [LIBS ...])
# One static library per package; the shared precompiled header keeps Qt parsing cheap.
# UNITY: compile the sources in batches (see corvella_unity); every target is batched anyway
# unless cmake/UnityTargets.cmake leaves it out.
function(corvella_add_library name)
  cmake_parse_arguments(ARG "UNITY" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  corvella_use_pch(${name})
  if(ARG_UNITY)
    corvella_unity(${name})
  endif()
endfunction()

# Unity builds: cmake/UnityTargets.cmake batches every target at the end of configuring, less the
# files and targets it lists (files that share names in anonymous namespaces, or `using namespace`
# at file scope, break when batched). Most of a small TU's cost is loading the precompiled header
# and parsing the headers outside it, so batching is the largest saving after the header.
# CORVELLA_UNITY=OFF turns it off everywhere (to find a file that does not stand alone).
option(CORVELLA_UNITY "Batch the sources of targets that allow it" ON)
set(CORVELLA_UNITY_BATCH 6 CACHE STRING "Sources per unity batch")
function(corvella_unity target)
  if(CORVELLA_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                               UNITY_BUILD_BATCH_SIZE ${CORVELLA_UNITY_BATCH})
    # A batched .cpp is an included file to g++, which then warns about every file-local type it uses
    # in a class with linkage; in the batch's own translation unit that is no fault.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# One precompiled header for the whole build: a header per target cost about 150 MB of disk
# and 8 s of compiling each, which a small CI machine cannot spare.
add_library(corvella_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch.cpp)
target_link_libraries(corvella_pch PRIVATE Qt6::Core)
target_precompile_headers(corvella_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch.h)

function(corvella_use_pch target)
  target_link_libraries(${target} PRIVATE Qt6::Core)
  target_precompile_headers(${target} REUSE_FROM corvella_pch)
endfunction()

# Test targets reuse the tests' header once tests/ has made it (it is made before any test folder).
function(corvella_use_test_pch target)
  if(TARGET corvella_test_pch)
    target_link_libraries(${target} PRIVATE Qt6::Core)
    # Qt's test library defines these per target folder, which makes g++ refuse the shared header.
    # No test looks up data through them.
    target_compile_options(${target} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
    target_precompile_headers(${target} REUSE_FROM corvella_test_pch)
  else()
    corvella_use_pch(${target})
  endif()
endfunction()

# corvella_add_test(<name> [GUI] [UNITY] SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [NAME_PREFIX p]
#                   [ALONE suite...])
# One GoogleTest executable per folder; each test suite is its own CTest entry, listed after each link
# (cmake/RegisterTestSuites.cmake). TIMEOUT is per case. A program whose cases all skipped ends with 77.
# NAME_PREFIX: put before its entries' names, for a program that shares a suite name with another.
# ALONE: suites whose cases each run in a process of their own (an entry per case, <Suite>.<case>); every
# suite of a program labelled e2e.
# GUI: the test main creates a QApplication (offscreen) instead of a QCoreApplication.
# Tests share a second precompiled header that adds GoogleTest and QCoro (see
# tests/CMakeLists.txt): parsing those was about half of a test file's compile time.
function(corvella_add_test name)
  cmake_parse_arguments(ARG "GUI;UNITY" "TIMEOUT;NAME_PREFIX" "SOURCES;LIBS;LABELS;ALONE;WAITS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} corvella_gui_test_main)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} corvella_test_main)
  endif()
  corvella_use_test_pch(${name})
  if(ARG_UNITY)
    corvella_unity(${name})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  string(REPLACE ";" "," labels "${ARG_LABELS}")
  string(REPLACE ";" "," alone "${ARG_ALONE}")
  string(REPLACE ";" "," waits "${ARG_WAITS}")
  # End-to-end programs share servers, buses and folders between the cases of a process: each case runs
  # alone there.
  if("e2e" IN_LIST ARG_LABELS)
    set(alone "*")
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${name}> -DOUT=${suites_file}
            -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR} -DTIMEOUT=${ARG_TIMEOUT} -DLABELS=${labels}
            -DPREFIX=${ARG_NAME_PREFIX} -DALONE=${alone} -DWAITS=${waits} -DSLOTS=${CORVELLA_TEST_SLOTS_PER_CORE}
            -DDISCOVERY_TIMEOUT=60 -P ${CMAKE_SOURCE_DIR}/cmake/RegisterTestSuites.cmake
    BYPRODUCTS ${suites_file} VERBATIM)
  # The listing is made after each link: a change to how it is made links the program again.
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/RegisterTestSuites.cmake)
  # Until the program is built, ctest shows one entry that says so.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE ${include_file}
       "if(EXISTS [==[${suites_file}]==])\n  include([==[${suites_file}]==])\n"
       "else()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Tests are scheduled in slots, CORVELLA_TEST_SLOTS_PER_CORE to a core (scripts/run-tests.sh gives ctest as
# many). A test takes a core's slots, as a process that computes uses its core; a test that spends most of
# its time waiting (on the clock, a window or another process) takes one, so that the core it leaves idle
# runs other tests meanwhile. Mark such tests with corvella_test_waits(<test>...), or corvella_add_test's
# WAITS (suites, or * for all). corvella_weigh_tests() gives every other test a core's slots once all are
# added.
function(corvella_test_waits)
  set_property(GLOBAL APPEND PROPERTY CORVELLA_WAITING_TESTS ${ARGN})
endfunction()

# corvella_collect_below(<dir> <directory property> <out>): the property's values in <dir> and every folder
# below it.
function(corvella_collect_below dir property out)
  get_property(values DIRECTORY ${dir} PROPERTY ${property})
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    corvella_collect_below(${sub} ${property} below)
    list(APPEND values ${below})
  endforeach()
  set(${out} ${values} PARENT_SCOPE)
endfunction()

# Called from the folder added last: its CTest file is read after every other one, and ctest applies
# set_tests_properties to the tests read so far, whichever folder added them. The GoogleTest suites are
# weighed where they are listed (RegisterTestSuites.cmake).
function(corvella_weigh_tests)
  corvella_collect_below(${CMAKE_SOURCE_DIR} TESTS tests)
  get_property(waiting GLOBAL PROPERTY CORVELLA_WAITING_TESTS)
  foreach(test IN LISTS waiting)
    if(NOT test IN_LIST tests)
      message(FATAL_ERROR "corvella_test_waits: there is no test ${test}")
    endif()
  endforeach()
  list(REMOVE_ITEM tests ${waiting})
  set(script "")
  foreach(test IN LISTS tests)
    string(APPEND script "set_tests_properties([==[${test}]==] PROPERTIES PROCESSORS ${CORVELLA_TEST_SLOTS_PER_CORE})\n")
  endforeach()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/test_weights.cmake")
  file(WRITE ${file} "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# corvella_add_subfolders(): add every direct child folder that has a CMakeLists.txt, in name order.
function(corvella_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child IN LISTS children)
    get_filename_component(dir ${child} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# corvella_add_app_library(<target> SOURCES ... LIBS ...): one subsystem of the application module;
# the `corvella` executable links every one of them.
function(corvella_add_app_library name)
  corvella_add_library(${name} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY CORVELLA_APP_LIBS ${name})
endfunction()
