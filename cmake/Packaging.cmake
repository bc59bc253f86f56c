# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` and `cpack -G DEB` put on a user's machine: the programs, the manual
# pages (doc/man), desktop integration, the parallel-port access rule and the demo script.

set(VEXIL_PACKAGE_MAINTAINER "The Vexil2 developers <vexil2@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(VEXIL_APP_ID org.vexil2.Vexil2)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
# Folders the installation makes are 0755 whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS vexil qxc60 qxcp60 qxc80 lbserv lbservf lbservqx lbmini lbrelease lbhold
        lbreleaseqx lbholdqx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vexil2)
  install(TARGETS vexil2 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${packaging}/${VEXIL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/vexil2-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME vexil2.xml)
configure_file(${packaging}/${VEXIL_APP_ID}.metainfo.xml
               ${CMAKE_BINARY_DIR}/packaging/${VEXIL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${VEXIL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging}/icons/${VEXIL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${packaging}/icons/${VEXIL_APP_ID}-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${VEXIL_APP_ID}.png)
endforeach()
# udev and modules-load read /usr/lib as well as /lib.
install(FILES ${packaging}/60-vexil2-parport.rules DESTINATION lib/udev/rules.d)
install(FILES ${packaging}/vexil2-modules.conf DESTINATION lib/modules-load.d RENAME vexil2.conf)
install(FILES ${PROJECT_SOURCE_DIR}/examples/demo.sim ${PROJECT_SOURCE_DIR}/examples/screen-demo.sim
              ${PROJECT_SOURCE_DIR}/examples/all-devices.sim ${PROJECT_SOURCE_DIR}/examples/serve.sim
              ${PROJECT_SOURCE_DIR}/examples/lbserv.sim DESTINATION ${CMAKE_INSTALL_DATADIR}/vexil2/examples)

# bash and zsh complete vexil's commands, options and ports.
install(FILES ${packaging}/completion/vexil DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${packaging}/completion/_vexil DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
# vexil serve as a systemd user service, and the settings it starts from.
set(VEXIL_SERVE_DEFAULTS ${CMAKE_INSTALL_FULL_DATADIR}/vexil2/serve.conf)
set(VEXIL_SERVE_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}/vexil)
configure_file(${packaging}/systemd/vexil-serve.service.in ${CMAKE_BINARY_DIR}/packaging/vexil-serve.service
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/vexil-serve.service DESTINATION lib/systemd/user)
install(FILES ${packaging}/systemd/serve.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/vexil2)

# Debian wants the copyright file and a compressed changelog in the package's doc folder.
configure_file(${packaging}/copyright ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
configure_file(${packaging}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
                   COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/packaging/changelog
                   DEPENDS ${packaging}/changelog.in VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vexil2)

set(CPACK_PACKAGE_NAME vexil2)
set(CPACK_PACKAGE_VENDOR "The Vexil2 developers")
set(CPACK_PACKAGE_CONTACT "${VEXIL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PC side of the QX-60, RZ-20 and QX-80 handhelds")
# CPack puts the summary in front as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Through the Linkbox on a parallel port the PC answers the handheld's Slotbus
as its disk, printers, screen, serial port, stopwatch and clock. The package
holds the desktop program vexil2, the command line vexil (conversions, the
simulated bus, the headless server and the interface check vexil doctor),
the program tools, the text-mode servers and the interface reset tools.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VEXIL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
set(CPACK_GENERATOR DEB)
include(CPack)
