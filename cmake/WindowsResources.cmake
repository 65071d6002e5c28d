# The Windows resources of each program (packaging/windows/): the icon, drawn from
# packaging/qelvo-grouper.svg at build time, a version resource and the manifest.
#
#   qelvo_windows_resources(TARGET "File description")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(QELVO_WINDOWS_ICON "${CMAKE_BINARY_DIR}/packaging/qelvo-grouper.ico")
add_custom_command(
  OUTPUT "${QELVO_WINDOWS_ICON}"
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/packaging/windows/make_icon.py"
          "${PROJECT_SOURCE_DIR}/packaging/qelvo-grouper.svg" "${QELVO_WINDOWS_ICON}"
  DEPENDS "${PROJECT_SOURCE_DIR}/packaging/windows/make_icon.py" "${PROJECT_SOURCE_DIR}/packaging/qelvo-grouper.svg"
  COMMENT "Drawing the Windows icon")
add_custom_target(qelvo_windows_icon DEPENDS "${QELVO_WINDOWS_ICON}")

function(qelvo_windows_resources target description)
  set(QELVO_RESOURCE_NAME "${target}")
  set(QELVO_RESOURCE_DESCRIPTION "${description}")
  set(QELVO_RESOURCE_COMPANY "${QELVO_PUBLISHER}")
  set(QELVO_RESOURCE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(QELVO_RESOURCE_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(QELVO_RESOURCE_ICON "${QELVO_WINDOWS_ICON}")
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/${target}-resources")
  set(QELVO_RESOURCE_MANIFEST "${folder}/${target}.manifest")
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/qelvo.manifest.in" "${QELVO_RESOURCE_MANIFEST}" @ONLY)
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/qelvo.rc.in" "${folder}/${target}.rc" @ONLY)
  target_sources(${target} PRIVATE "${folder}/${target}.rc")
  set_source_files_properties("${folder}/${target}.rc" PROPERTIES
    OBJECT_DEPENDS "${QELVO_WINDOWS_ICON};${QELVO_RESOURCE_MANIFEST}")
  add_dependencies(${target} qelvo_windows_icon)
endfunction()
