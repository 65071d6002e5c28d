# What an installation holds, and the packages made of it (scripts/package.sh):
# - on Linux, a Debian package (CPack): the programs under /usr/bin, a desktop entry and an
#   icon so the window appears in the desktop's menu;
# - on Windows, one folder for the zip: the programs with the Qt and mingw runtime DLLs and
#   plugins the window needs beside them, a README for Windows users and the licences of
#   everything shipped.
set(QELVO_PROGRAMS qelvo-grouper qelvo-grouper-batch qelvo-group)

if(WIN32)
  install(TARGETS ${QELVO_PROGRAMS} RUNTIME DESTINATION .)
  install(FILES docs/windows-readme.txt DESTINATION . RENAME README.txt)
  if(MINGW)
    install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright
            DESTINATION licenses RENAME mingw-w64-gcc-runtime.txt)
    install(FILES /usr/share/doc/mingw-w64-common/copyright
            DESTINATION licenses RENAME mingw-w64-winpthreads.txt)
  endif()
  if(RUN_GUI AND MINGW)
    install(FILES ${QELVO_MINGW_RUNTIME_DLLS} DESTINATION .)
    foreach(_library IN LISTS QELVO_WINDOWS_QT_LIBRARIES)
      install(FILES "$<TARGET_FILE:${_library}>" DESTINATION .)
    endforeach()
    # The desktop's plugins only: the offscreen platform serves the tests.
    install(FILES "$<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>" DESTINATION platforms)
    install(FILES "$<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>" DESTINATION styles)
    install(DIRECTORY "${QELVO_WINDOWS_QT}/share/doc/qt6-base/" DESTINATION licenses/qt6-base)
  endif()
  return()
endif()

include(GNUInstallDirs)
install(TARGETS ${QELVO_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(RUN_GUI)
  install(FILES packaging/qelvo-grouper.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES packaging/qelvo-grouper.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qelvo-grouper)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QELVO Grouper team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Assigns mental-health care episodes their QELVO class codes")
set(CPACK_PACKAGE_DESCRIPTION
    "The QELVO Grouper reads a CSV extract of mental-health care episodes, assigns each
record one of the 92 class codes of the QELVO version 1.1 classification, and writes
the records back, byte for byte, with the class code appended. qelvo-grouper is the
window; qelvo-group the command-line tool; qelvo-grouper-batch groups one fixed file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # qelvo-grouper_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "QELVO Grouper team <grouper@qelvo.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The dependencies (Debian's Qt 6 libraries, libstdc++) are read off the programs, but for
# OpenSSL's libcrypto, which the programs load only when they take a digest, and
# libxlsxwriter, loaded only when a problem workbook is written.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS libssl3)
if(QELVO_WORKBOOK)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3, libxlsxwriter4")
endif()
include(CPack)
