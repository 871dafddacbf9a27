# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows programs' resources: version information from the project version, the application manifest
# (per-monitor DPI awareness v2, common controls 6, no elevation) and, for the window, the logo as the file
# and window icon. The window also carries its logo as a Qt resource, so korvel.exe is one file.
enable_language(RC)

set(KORVEL_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
configure_file(data/windows/korvel.manifest.in ${CMAKE_CURRENT_BINARY_DIR}/windows/korvel.manifest @ONLY)

function(korvel_add_windows_resources target description)
    cmake_parse_arguments(ARG "WITH_ICON" "" "" ${ARGN})
    set(KORVEL_RC_NAME ${target})
    set(KORVEL_RC_DESCRIPTION "${description}")
    set(KORVEL_RC_ICON "")
    set(KORVEL_RC_MANIFEST "")
    if(ARG_WITH_ICON)
        set(KORVEL_RC_ICON ${PROJECT_SOURCE_DIR}/data/icons/korvel.ico)
    endif()
    if(MSVC)
        target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/windows/korvel.manifest)
    else()
        set(KORVEL_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/windows/korvel.manifest)
    endif()
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/windows/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/data/windows/korvel.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    if(MINGW)
        # The shipped programs carry no symbols: a statically linked korvel.exe halves.
        target_link_options(${target} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
    endif()
    # windres reads the icon and the manifest when it compiles the script: a change to either rebuilds it.
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/windows/korvel.manifest
                                                            ${PROJECT_SOURCE_DIR}/data/icons/korvel.ico)
endfunction()

korvel_add_windows_resources(korvel-cli "Korvel command line: checks and plays macro files")
if(TARGET korvel)
    set_target_properties(korvel PROPERTIES WIN32_EXECUTABLE ON)
    korvel_add_windows_resources(korvel "Korvel macro recorder" WITH_ICON)
    set_property(SOURCE data/windows/korvel.qrc PROPERTY AUTORCC_OPTIONS --no-compress)
    target_sources(korvel PRIVATE data/windows/korvel.qrc)
    set_target_properties(korvel PROPERTIES AUTORCC ON)
endif()

if(TARGET korvel)
    include(cmake/KorvelWindowsPackage.cmake)
endif()
