# corvella_add_library(NAME <target> [SOURCES ...] [QT ...] [LIBS ...])
# One static library per package; the shared precompiled header keeps Qt parsing cheap.
function(corvella_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  corvella_use_pch(${name})
endfunction()

function(corvella_use_pch target)
  target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch.h)
endfunction()

# corvella_add_test(<name> [GUI] SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s])
# One GoogleTest executable per folder; each test case is its own CTest entry.
# GUI: the test main creates a QApplication (offscreen) instead of a QCoreApplication.
function(corvella_add_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} corvella_gui_test_main)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} corvella_test_main)
  endif()
  corvella_use_pch(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}"
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
