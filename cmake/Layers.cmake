# The program's layers, lowest first. Each folder is one static library that links only the
# layers below it, and whose sources include only headers of those layers: a header that
# reaches upward stops the build, at the check below, instead of waiting for a reviewer.
set(QELVO_LAYERS platform episode_file classification run report embed)

# qelvo_layer(NAME SOURCES...): the library qelvo_NAME of folder NAME, linked to every layer
# below it, with the include check of its folder.
function(qelvo_layer name)
  list(FIND QELVO_LAYERS ${name} _index)
  if(_index LESS 0)
    message(FATAL_ERROR "${name} is not one of the layers ${QELVO_LAYERS}")
  endif()
  list(SUBLIST QELVO_LAYERS 0 ${_index} _below)

  add_library(qelvo_${name} STATIC ${ARGN})
  target_include_directories(qelvo_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(qelvo_${name} PRIVATE qelvo_warnings)
  if(_below)
    list(GET _below -1 _next)
    target_link_libraries(qelvo_${name} PUBLIC qelvo_${_next})
  endif()

  file(GLOB _files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/layer-includes.stamp)
  add_custom_command(
    OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} "-DLAYER=${name}" "-DALLOWED=${_below};${name}" "-DALL=${QELVO_LAYERS}"
            "-DFILES=${_files}" "-DSTAMP=${_stamp}" -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
    DEPENDS ${_files} ${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
    COMMENT "Checking that ${name}/ includes only its own and lower layers"
    VERBATIM)
  add_custom_target(qelvo_${name}_includes DEPENDS ${_stamp})
  add_dependencies(qelvo_${name} qelvo_${name}_includes)
endfunction()
