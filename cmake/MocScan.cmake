# CORVELLA_MOC_SCAN: a target none of whose files declares a Qt meta-object builds without AUTOMOC.
# Most test targets have none; each still paid a moc scan and an empty compile that loads the whole
# precompiled header (about 1.5 s). Off by default: a file that gains Q_OBJECT later needs CMake to
# run again, which a build folder that is kept does not do; CI configures afresh every time.
option(CORVELLA_MOC_SCAN "Build targets that declare no Qt meta-object without AUTOMOC" OFF)

# True when moc has work in `target`: a source, or the header AUTOMOC pairs with a source
# (same name, same folder), names one of the target's moc macros or includes a moc or uic file.
function(_corvella_needs_moc target out)
  set(${out} TRUE PARENT_SCOPE)
  get_target_property(qml_uri ${target} QT_QML_MODULE_URI)
  if(qml_uri)
    return()  # type registration reads moc's output
  endif()
  get_target_property(macros ${target} AUTOMOC_MACRO_NAMES)
  list(APPEND macros Q_OBJECT Q_GADGET Q_NAMESPACE)
  list(REMOVE_DUPLICATES macros)
  list(JOIN macros "|" pattern)
  set(pattern "(${pattern})|#[ \t]*include[ \t]*[\"<](moc_[^\">]*|ui_[^\">]*|[^\">]*\\.moc)[\">]")
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<")
      return()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} generated)
    if(generated OR NOT EXISTS ${path})
      return()  # generated: not known until built
    endif()
    set(files ${path})
    if(path MATCHES "\\.(cpp|cc|cxx)$")
      cmake_path(REMOVE_EXTENSION path LAST_ONLY OUTPUT_VARIABLE stem)
      list(APPEND files ${stem}.h ${stem}.hpp ${stem}_p.h)
    endif()
    foreach(file IN LISTS files)
      if(EXISTS ${file})
        file(STRINGS ${file} hits REGEX "${pattern}" LIMIT_COUNT 1)
        if(hits)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

if(CORVELLA_MOC_SCAN)
  corvella_collect_below(${CMAKE_SOURCE_DIR} BUILDSYSTEM_TARGETS all_targets)
  set(moc_free 0)
  foreach(target IN LISTS all_targets)
    get_target_property(type ${target} TYPE)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc AND NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
      _corvella_needs_moc(${target} needs)
      if(NOT needs)
        # AUTOUIC alone would still run the generator step; no file includes a ui_ header.
        set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
        math(EXPR moc_free "${moc_free} + 1")
      endif()
    endif()
  endforeach()
  message(STATUS "AUTOMOC off for ${moc_free} targets that declare no Qt meta-object")
endif()

# CMake hands moc the compiler's own include folders too, so moc preprocessed the C++ and C library
# headers behind every Qt header it reads: two thirds of its time (38 s -> 12 s of CPU over the 153 moc
# runs of a CI build), for byte-identical output. moc runs through a wrapper that leaves them out.
option(CORVELLA_MOC_SYSTEM_INCLUDES "Let moc read the compiler's own include folders" OFF)
if(NOT CORVELLA_MOC_SYSTEM_INCLUDES AND TARGET Qt6::moc)
  get_target_property(_corvella_real_moc Qt6::moc LOCATION)
  set(_corvella_dropped "")
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    string(APPEND _corvella_dropped "|\"-I${dir}\"")
  endforeach()
  string(SUBSTRING "${_corvella_dropped}" 1 -1 _corvella_dropped)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/corvella-moc.sh @ONLY CONTENT [=[#!/bin/sh
# Made by cmake/MocScan.cmake: moc without the compiler's own include folders.
n=$#
while [ "$n" -gt 0 ]; do
  a=$1
  shift
  n=$((n - 1))
  case "$a" in
    @_corvella_dropped@) ;;
    *) set -- "$@" "$a" ;;
  esac
done
exec "@_corvella_real_moc@" "$@"
]=])
  file(CHMOD ${CMAKE_BINARY_DIR}/corvella-moc.sh PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  corvella_collect_below(${CMAKE_SOURCE_DIR} BUILDSYSTEM_TARGETS _corvella_moc_targets)
  foreach(target IN LISTS _corvella_moc_targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${CMAKE_BINARY_DIR}/corvella-moc.sh)
    endif()
  endforeach()
endif()
