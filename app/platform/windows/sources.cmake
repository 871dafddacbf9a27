# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows backend: low-level hooks for capture, SendInput for synthesis.
set(KORVEL_BACKEND_SOURCES
    app/platform/windows/native_platform.cpp
    app/platform/windows/win32.cpp
    app/platform/windows/hook_session.cpp
    app/platform/windows/pointer_listener.cpp
    app/platform/windows/keyboard_listener.cpp
    app/platform/windows/hotkey_listener.cpp
    app/platform/windows/capture_key_names.cpp
    app/platform/windows/capture_key_text.cpp
    app/platform/windows/input_synthesizer.cpp
    app/platform/windows/synthesis_key_names.cpp
)
# Beyond the compiler's default Windows libraries, shcore for the monitors' scale factors; the top level links
# the platform API and the base.
set(KORVEL_BACKEND_LIBS shcore)
