# Warning flags shared by every target of the project.
add_library(qelvo_warnings INTERFACE)
if(MSVC)
  target_compile_options(qelvo_warnings INTERFACE /W4 /utf-8)
else()
  target_compile_options(qelvo_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports a false overlap in std::string concatenation (GCC bug 105329).
    target_compile_options(qelvo_warnings INTERFACE -Wno-restrict)
  endif()
endif()
