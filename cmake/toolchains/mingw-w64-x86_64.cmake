# Cross build for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64-posix).
#
#   cmake -S . -B build-windows -G Ninja -DRUN_GUI=OFF \
#         --toolchain cmake/toolchains/mingw-w64-x86_64.cmake
#
# With the window (RUN_GUI=ON), give the Qt for mingw-w64 that scripts/setup-windows-qt.sh
# builds, and Debian's Qt host tools:
#
#   cmake ... -DRUN_GUI=ON -DQELVO_WINDOWS_QT="$(scripts/setup-windows-qt.sh)"
#
# The posix thread model is named explicitly: the win32 variant of the compiler has no
# std::thread. How the mingw runtime is linked is decided in cmake/WindowsRuntime.cmake.
# CTest runs the test executables under wine through wine-run.sh, in a wine prefix inside
# the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_qelvo_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_qelvo_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_qelvo_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_qelvo_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_qelvo_mingw})
set(QELVO_WINDOWS_QT "" CACHE PATH "Qt for mingw-w64 (scripts/setup-windows-qt.sh prints it)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QELVO_WINDOWS_QT)
if(QELVO_WINDOWS_QT)
  list(APPEND CMAKE_FIND_ROOT_PATH "${QELVO_WINDOWS_QT}")
  # moc, rcc and uic come from Debian's Qt of the same version.
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(QELVO_WINE wine)
  if(QELVO_WINE)
    # The first argument of wine-run.sh is the wine prefix it uses (unless WINEPREFIX is set).
    set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wine-prefix")
  endif()
endif()
