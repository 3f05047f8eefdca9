# Targets whose sources build as unity batches (see corvella_unity). A target joins this list once
# its files are known to stand together; new targets opt in with the UNITY keyword instead.
# Left out, file-local names repeat: TessalineErrors, corvella_postprocess and the tests of dictation,
# library and notes, and the post-processing package tests;
# platform_keys and other X11 code (Xlib's macros such as None and KeyPress break the Qt headers after them).
set(CORVELLA_UNITY_TARGETS
  TessalineUtils
  tessaline_asr tessaline_dictation_capture tessaline_postprocessing
  platform_audio platform_cloud platform_fswatch platform_ml platform_ml_fake platform_session
  platform_statusitem
  corvella_capture corvella_dictation corvella_library corvella_notes corvella_spaces
  CorvellaShell
  TessalineUtilsTests PlatformMlTests CorvellaShellTests
  CorvellaPostprocessTests CorvellaCaptureTests TessalineErrorsTests
  TessalineDictationCaptureTests TessalineAsrTests
)
foreach(target IN LISTS CORVELLA_UNITY_TARGETS)
  if(TARGET ${target})
    corvella_unity(${target})
  endif()
endforeach()
