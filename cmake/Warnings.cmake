# Warning flags shared by every target of the project.
add_library(qelvo_warnings INTERFACE)
if(MSVC)
  target_compile_options(qelvo_warnings INTERFACE /W4 /utf-8)
else()
  target_compile_options(qelvo_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
endif()
