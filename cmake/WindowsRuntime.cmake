# How the Windows programs find their runtime: the mingw runtime (libstdc++, libgcc,
# winpthread) and, for the window, Qt.
#
# Programs without Qt have the mingw runtime linked in, so that each .exe runs alone on a
# bare Windows or in a fresh wine prefix. Programs with Qt take it from the runtime DLLs
# beside them, the ones Qt's own DLLs are linked against, so that a process holds one
# runtime and not two: they set the target property QELVO_RUNTIME_DLLS
# (qelvo_use_windows_qt does).
if(NOT MINGW)
  function(qelvo_use_windows_qt target)
  endfunction()
  return()
endif()

foreach(_flag -static -static-libgcc -static-libstdc++)
  add_link_options("$<$<NOT:$<BOOL:$<TARGET_PROPERTY:QELVO_RUNTIME_DLLS>>>:${_flag}>")
endforeach()

# The mingw runtime DLLs of the compiler in use.
set(QELVO_MINGW_RUNTIME_DLLS "")
foreach(_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_dll}
                  OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0 OR NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
    message(FATAL_ERROR "The compiler ${CMAKE_CXX_COMPILER} has no ${_dll}")
  endif()
  file(REAL_PATH "${_path}" _path)
  list(APPEND QELVO_MINGW_RUNTIME_DLLS "${_path}")
endforeach()

# What a program with the window needs beside it, as windeployqt gathers it: the Qt DLLs,
# the platform plugins (windows for the desktop, offscreen for the headless tests) and the
# style that gives the window the look of Windows.
set(QELVO_WINDOWS_QT_LIBRARIES Qt6::Core Qt6::Gui Qt6::Widgets)
set(QELVO_WINDOWS_QT_PLUGINS
  platforms Qt6::QWindowsIntegrationPlugin
  platforms Qt6::QOffscreenIntegrationPlugin
  styles Qt6::QWindowsVistaStylePlugin)

# Copies the runtime and the Qt DLLs and plugins beside `target` after each build, so that
# it runs from its build folder (the window's tests run under wine that way), and marks it
# as taking the runtime from DLLs. Test programs list the Qt libraries they add (Qt6::Test).
function(qelvo_use_windows_qt target)
  set_target_properties(${target} PROPERTIES QELVO_RUNTIME_DLLS ON)
  set(_files ${QELVO_MINGW_RUNTIME_DLLS})
  foreach(_library IN LISTS QELVO_WINDOWS_QT_LIBRARIES ARGN)
    list(APPEND _files "$<TARGET_FILE:${_library}>")
  endforeach()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_files} "$<TARGET_FILE_DIR:${target}>"
    VERBATIM)
  set(_plugins ${QELVO_WINDOWS_QT_PLUGINS})
  while(_plugins)
    list(POP_FRONT _plugins _folder _plugin)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:${target}>/${_folder}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:${_plugin}>" "$<TARGET_FILE_DIR:${target}>/${_folder}"
      VERBATIM)
  endwhile()
endfunction()
