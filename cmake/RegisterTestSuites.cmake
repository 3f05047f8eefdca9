# cmake -P: lists the GoogleTest cases of EXE and writes OUT, a CTest file with one entry per suite
# (the name before the "." in --gtest_list_tests, such as "Table/Dates"). Run after each link of EXE.
# A case costs about a tenth of a CPU second to start alone (a GUI test program loads ~200 libraries and
# makes a QApplication); a suite's cases share one start.
# Also given: WORKDIR, TIMEOUT (per case), LABELS (comma-separated), PREFIX (of the names), DISCOVERY_TIMEOUT,
# ALONE (comma-separated suites whose cases each get an entry and a process of their own; * for all),
# WAITS (comma-separated suites that mostly wait, which take one test slot instead of SLOTS, a core's: see
# corvella_test_waits; * for all).
cmake_minimum_required(VERSION 3.25)
if(NOT SLOTS MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "SLOTS (a core's test slots) is \"${SLOTS}\", not a number")
endif()
execute_process(COMMAND "${EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}" TIMEOUT ${DISCOVERY_TIMEOUT}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "Listing the tests of ${EXE} failed (${result}):\n${listing}\n${errors}")
endif()
# Comments ("  # GetParam() = ...") may hold list separators; names never do.
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} 0)
    set(disabled_${suite} 0)
    set(names_${suite} "")
  elseif(line MATCHES "^  ([^ ]+)$")
    math(EXPR cases_${suite} "${cases_${suite}} + 1")
    list(APPEND names_${suite} "${CMAKE_MATCH_1}")
    if(CMAKE_MATCH_1 MATCHES "^DISABLED_")
      math(EXPR disabled_${suite} "${disabled_${suite}} + 1")
    endif()
  endif()
endforeach()
# The cases run one after another, so the entry gets each case's time; but a hung suite may hold the run
# no longer than the 600 s that scripts/run-tests.sh gives a test naming no time, unless one case alone
# may take longer.
set(cap 600)
if(TIMEOUT GREATER cap)
  set(cap ${TIMEOUT})
endif()
string(REPLACE "," ";" labels "${LABELS}")
string(REPLACE "," ";" alone "${ALONE}")
string(REPLACE "," ";" waits "${WAITS}")
set(script "")
if(alone STREQUAL "*")
  set(alone ${suites})
endif()
if(waits STREQUAL "*")
  set(waits ${suites})
endif()
foreach(suite IN LISTS alone waits)
  if(NOT suite IN_LIST suites)
    message(FATAL_ERROR "${EXE} has no suite ${suite} to run alone or to mark as waiting")
  endif()
endforeach()
# An entry of the CTest file: <name> runs the cases <filter> picks.
macro(entry name filter timeout disabled)
  string(APPEND script
    "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==] --gtest_also_run_disabled_tests)\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] TIMEOUT ${timeout}"
    " LABELS [==[${labels}]==] ENVIRONMENT QT_QPA_PLATFORM=offscreen SKIP_RETURN_CODE 77 PROCESSORS ${slots}"
    " DISABLED ${disabled})\n")
endmacro()
foreach(suite IN LISTS suites)
  set(slots ${SLOTS})
  if(suite IN_LIST waits)
    set(slots 1)
  endif()
  # Disabled cases stay out of their suite's run, as they stayed out of ctest's; a suite of disabled
  # cases only is a disabled entry.
  set(suite_disabled FALSE)
  if(suite MATCHES "^DISABLED_|/DISABLED_" OR disabled_${suite} EQUAL cases_${suite})
    set(suite_disabled TRUE)
  endif()
  if(suite IN_LIST alone)
    foreach(case IN LISTS names_${suite})
      set(disabled ${suite_disabled})
      if(case MATCHES "^DISABLED_")
        set(disabled TRUE)
      endif()
      entry("${PREFIX}${suite}.${case}" "${suite}.${case}" ${TIMEOUT} ${disabled})
    endforeach()
    continue()
  endif()
  math(EXPR timeout "${TIMEOUT} * ${cases_${suite}}")
  if(timeout GREATER cap)
    set(timeout ${cap})
  endif()
  set(filter "${suite}.*")
  if(disabled_${suite} GREATER 0)
    string(APPEND filter "-${suite}.DISABLED_*")
  endif()
  entry("${PREFIX}${suite}" "${filter}" ${timeout} ${suite_disabled})
endforeach()
file(WRITE "${OUT}" "${script}")
