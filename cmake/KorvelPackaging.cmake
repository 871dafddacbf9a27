# SPDX-License-Identifier: GPL-3.0-or-later
# Desktop integration of the installed tree and the Debian package.
#
# The application id names the desktop entry, the icon and the AppStream metadata alike; it follows the
# website's domain (korvel.app). It reaches users' menus and software centres: never rename it.
set(KORVEL_APP_ID app.korvel.Korvel)

if(KORVEL_BUILD_GUI AND UNIX AND NOT APPLE)
    install(FILES data/${KORVEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    # The window's logo is the 64-pixel icon; the larger ones are drawn the same way by tools/make_logo.py.
    install(FILES app/assets/korvel-logo.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
            RENAME ${KORVEL_APP_ID}.png)
    foreach(size 128 256)
        install(FILES data/icons/${KORVEL_APP_ID}-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${KORVEL_APP_ID}.png)
    endforeach()
    configure_file(data/${KORVEL_APP_ID}.metainfo.xml.in ${KORVEL_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${KORVEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# cpack -G DEB in a build directory gives korvel_<version>_amd64.deb with everything installed above.
set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VENDOR Korvel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop macro recorder and player")
set(CPACK_PACKAGE_HOMEPAGE_URL ${KORVEL_WEBSITE_URL})
set(KORVEL_PACKAGE_CONTACT "Korvel developers <dev@korvel.app>" CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGE_CONTACT "${KORVEL_PACKAGE_CONTACT}")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Korvel records pointer and keyboard input anywhere on the desktop, saves it as a JSON macro file\n\
and plays it back at 0.5x, 1x or 2x speed, a number of times or until stopped. F8, F9, F10 and Esc\n\
work from any application; the top-left screen corner stops a playback. korvel-cli checks and plays\n\
macro files from scripts. X11 and XWayland applications only.")
# The libraries come from dpkg-shlibdeps; Qt's X11 platform plugin is loaded at run time, so no linked
# library names it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
include(CPack)
