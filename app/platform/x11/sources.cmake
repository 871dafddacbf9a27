# SPDX-License-Identifier: GPL-3.0-or-later
# The X11 backend: RECORD for capture, XTest for synthesis, xkbcommon for characters.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KORVEL_X11 REQUIRED IMPORTED_TARGET xcb xcb-record xcb-xtest xcb-xkb xcb-randr xcb-xinput xkbcommon xkbcommon-x11)

set(KORVEL_BACKEND_SOURCES
    app/platform/x11/native_platform.cpp
    app/platform/x11/x11_connection.cpp
    app/platform/x11/pointer_listener.cpp
    app/platform/x11/keyboard_listener.cpp
    app/platform/x11/hotkey_listener.cpp
    app/platform/x11/record_session.cpp
    app/platform/x11/keymap_tracker.cpp
    app/platform/x11/capture_key_names.cpp
    app/platform/x11/capture_key_text.cpp
    app/platform/x11/input_synthesizer.cpp
    app/platform/x11/monitor_query.cpp
    app/platform/x11/synthesizer_clients.cpp
)
set(KORVEL_BACKEND_LIBS PkgConfig::KORVEL_X11)
list(APPEND KORVEL_BACKEND_SOURCES
    app/platform/x11/synthesis_key_names.cpp
    app/platform/x11/xtest_keymap.cpp
    app/platform/x11/spare_keycodes.cpp
    app/platform/x11/stale_input.cpp
)
