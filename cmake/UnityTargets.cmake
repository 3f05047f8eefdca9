# Unity builds for every library and program (see corvella_unity): all but one file of a batch
# skip loading the precompiled header (about a second each) and parsing the headers outside it.
# A file that shares a file-local name (anonymous namespace, static) with another file of its
# target, so that the batch fails to compile, keeps its own translation unit: list it in
# CORVELLA_UNITY_ALONE. A target that cannot be batched at all goes in CORVELLA_UNITY_EXCLUDED.
# platform_keys: Xlib's macros (None, KeyPress, ...) break the Qt headers of the files after it.
set(CORVELLA_UNITY_EXCLUDED platform_keys corvella_pch corvella_test_pch)
# platform/workspace/X11Workspace.cpp: the same Xlib macros, for the desktop-entry reader beside it.
set(CORVELLA_UNITY_ALONE
  platform/workspace/X11Workspace.cpp
  platform/statusitem/XEmbedStatusItem.cpp
  platform/accessibility/LinuxAccessibilityClient.cpp
  platform/screencapture/LinuxScreenCapture.cpp
  platform/calendar/EdsCalendarStore.cpp
  TessalineErrors/StackCapture.cpp
  TessalineTranscription/ModelDownloads/ModelDownloadManager+Components.cpp
  TessalineTranscription/ModelDownloads/ModelInstaller.cpp
  Corvella/meetings/AudioJoin.cpp
  tests/Corvella/dictation/ModifierKeyMonitorTests.cpp
  tests/Corvella/engines/ParakeetEngineTests.cpp
  tests/Corvella/engines/SpeechAnalyzerEngineTests.cpp
  tests/Corvella/library/LibraryOperationsTests.cpp
  tests/Corvella/notelist/CardTests.cpp
  tests/Corvella/tasks/TaskIntelligenceTests.cpp
  tests/TessalineVoice/VoiceGlowTests.cpp
  tests/TessalineVoice/VoiceSurfaceLayerTests.cpp
  tests/Corvella/notes/NoteMergeTests.cpp
  tests/TessalineDictation/postprocessing/CorrectionEvidenceTests.cpp
)

# CORVELLA_QML_AOT=OFF (CI) has QML compiled to bytecode only: the generated C++ of compiled bindings
# was about half the compile time of the view libraries, and the views behave the same interpreted.
option(CORVELLA_QML_AOT "Compile QML bindings and functions to C++" ON)

# Each moc output is included by its own .cpp, so a target's mocs_compilation.cpp is nearly always
# empty; loading the precompiled header for it cost about 1.8 s, against 0.15 s without.
function(_corvella_build_cost target)
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  get_target_property(qml_uri ${target} QT_QML_MODULE_URI)
  if(qml_uri AND NOT CORVELLA_QML_AOT)
    set_property(TARGET ${target} APPEND PROPERTY QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
  endif()
  # A QML module's cache loader parses Qt's QML private headers: 3.9 s of CPU alone, 1.3 s with the
  # shared header (14 modules).
  if(target MATCHES "_qmlcache$")
    corvella_use_pch(${target})
  endif()
endfunction()

function(_corvella_unity_below dir)
  set_property(GLOBAL APPEND PROPERTY CORVELLA_UNITY_DIRS ${dir})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
      _corvella_build_cost(${target})
    endif()
    # Qt's own helper targets (resources, QML cache loaders, plugin initialisers) stay as Qt made them.
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       AND NOT target IN_LIST CORVELLA_UNITY_EXCLUDED
       AND NOT target MATCHES "_resources_[0-9]+$|_qmlcache$|_init$")
      corvella_unity(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _corvella_unity_below(${sub})
  endforeach()
endfunction()

_corvella_unity_below(${CMAKE_SOURCE_DIR})
get_property(unity_dirs GLOBAL PROPERTY CORVELLA_UNITY_DIRS)
foreach(file IN LISTS CORVELLA_UNITY_ALONE)
  get_filename_component(dir ${CMAKE_SOURCE_DIR}/${file} DIRECTORY)
  # Folders a configuration leaves out (the tests in a fuzzing build) have no files to mark.
  if(NOT dir IN_LIST unity_dirs)
    continue()
  endif()
  set_source_files_properties(${CMAKE_SOURCE_DIR}/${file} DIRECTORY ${dir}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
