# SPDX-License-Identifier: GPL-3.0-or-later
# What a Windows user downloads: the portable zip korvel-<version>-windows-x86_64.zip (korvel.exe,
# korvel-cli.exe, the README and the licence texts) and the installer korvel-<version>-windows-x86_64-setup.exe
# (Debian's nsis). cmake --build <build> --target windows_package; both land in <build>/package.
#
# korvel.exe links Qt statically, so the licence texts of what it links travel with it: Korvel's (GPL-3.0 or
# later), Qt's LGPL-3 and Debian's record of every part of the qtbase source and its licence (Qt was built from
# that source package: scripts/windows-qt.sh), and the mingw-w64 runtime's.
set(KORVEL_WINDOWS_PACKAGE_NAME korvel-${PROJECT_VERSION}-windows-x86_64)
set(KORVEL_QT_COPYRIGHT /usr/share/doc/qt6-base-dev/copyright CACHE FILEPATH "Debian's copyright file of qt6-base")
set(KORVEL_LGPL3_TEXT /usr/share/common-licenses/LGPL-3 CACHE FILEPATH "The text of the LGPL, version 3")
set(KORVEL_MINGW_COPYRIGHT /usr/share/doc/mingw-w64-x86-64-dev/copyright CACHE FILEPATH
    "Debian's copyright file of the mingw-w64 runtime")
find_program(KORVEL_MAKENSIS makensis)

set(KORVEL_LICENCE_TEXTS ${KORVEL_QT_COPYRIGHT} ${KORVEL_LGPL3_TEXT} ${KORVEL_MINGW_COPYRIGHT})
foreach(korvel_text IN LISTS KORVEL_LICENCE_TEXTS)
    if(NOT EXISTS ${korvel_text})
        message(STATUS "No Windows packages: ${korvel_text} is missing")
        return()
    endif()
endforeach()
if(NOT KORVEL_MAKENSIS)
    message(STATUS "No Windows packages: makensis (Debian's nsis) is missing")
    return()
endif()

set(KORVEL_WINDOWS_PACKAGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/package)
set(KORVEL_WINDOWS_STAGE ${KORVEL_WINDOWS_PACKAGE_DIR}/${KORVEL_WINDOWS_PACKAGE_NAME})
set(KORVEL_WINDOWS_ZIP ${KORVEL_WINDOWS_PACKAGE_DIR}/${KORVEL_WINDOWS_PACKAGE_NAME}.zip)
set(KORVEL_WINDOWS_INSTALLER ${KORVEL_WINDOWS_PACKAGE_DIR}/${KORVEL_WINDOWS_PACKAGE_NAME}-setup.exe)
add_custom_command(
    OUTPUT ${KORVEL_WINDOWS_ZIP} ${KORVEL_WINDOWS_INSTALLER}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${KORVEL_WINDOWS_STAGE} ${KORVEL_WINDOWS_ZIP} ${KORVEL_WINDOWS_INSTALLER}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVEL_WINDOWS_STAGE}/licenses
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:korvel> $<TARGET_FILE:korvel-cli> ${KORVEL_WINDOWS_STAGE}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${KORVEL_WINDOWS_STAGE}/README.md
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${KORVEL_WINDOWS_STAGE}/LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${KORVEL_LGPL3_TEXT} ${KORVEL_WINDOWS_STAGE}/licenses/Qt-LGPL-3.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${KORVEL_QT_COPYRIGHT} ${KORVEL_WINDOWS_STAGE}/licenses/Qt-qtbase-copyright.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${KORVEL_MINGW_COPYRIGHT} ${KORVEL_WINDOWS_STAGE}/licenses/mingw-w64-runtime-copyright.txt
    COMMAND ${CMAKE_COMMAND} -E chdir ${KORVEL_WINDOWS_PACKAGE_DIR} ${CMAKE_COMMAND} -E tar cf ${KORVEL_WINDOWS_ZIP} --format=zip
            ${KORVEL_WINDOWS_PACKAGE_NAME}
    COMMAND ${KORVEL_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DVERSION_QUAD=${KORVEL_VERSION_QUAD} -DSTAGE=${KORVEL_WINDOWS_STAGE}
            -DICON=${PROJECT_SOURCE_DIR}/data/icons/korvel.ico -DOUTFILE=${KORVEL_WINDOWS_INSTALLER}
            ${PROJECT_SOURCE_DIR}/data/windows/korvel.nsi
    DEPENDS korvel korvel-cli ${PROJECT_SOURCE_DIR}/data/windows/korvel.nsi ${PROJECT_SOURCE_DIR}/README.md
            ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/data/icons/korvel.ico
    COMMENT "Windows packages: ${KORVEL_WINDOWS_PACKAGE_NAME}.zip and the installer"
    VERBATIM)
add_custom_target(windows_package ALL DEPENDS ${KORVEL_WINDOWS_ZIP} ${KORVEL_WINDOWS_INSTALLER})
