// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/platform/input_listeners.h"
#include "app/platform/input_synthesizer.h"
#include "app/platform/platform_errors.h"

namespace korvel::platform {

// The platform's global input services. The recorder, the shortcuts and the player take a Platform, so tests
// can hand them the fake one; the application uses native_platform().
// Each factory method may be called from any thread; creating an object starts nothing, except that
// input_synthesizer() attaches to the display at once and throws PlatformError when it cannot.
class Platform {
public:
    virtual ~Platform() = default;
    virtual std::unique_ptr<PointerListener> pointer_listener(PointerCallbacks callbacks) = 0;
    virtual std::unique_ptr<KeyboardListener> keyboard_listener(KeyboardCallbacks callbacks) = 0;
    virtual std::unique_ptr<HotkeyListener> hotkey_listener(std::vector<HotkeyBinding> bindings) = 0;
    virtual std::unique_ptr<InputSynthesizer> input_synthesizer() = 0;

    // The desktop's monitors now, in the physical pixels that positions use (what a synthesizer's
    // monitors() lists), without preparing anything for synthesis. Throws PlatformError when the display
    // cannot be reached.
    virtual MonitorLayout monitors() { return input_synthesizer()->monitors(); }

    // Lets go of every key and button that synthesized input still holds down at the display: what a run
    // that was killed mid-playback (SIGKILL, a crash) could not release itself. Only synthesized input
    // counts, never what the user holds on the keyboard or mouse. Returns what it released, keys by their
    // keysym names and buttons as "button N" ("Shift_L", "button 1"); empty when nothing was held. It
    // cannot tell a live player's keys from left-over ones: call it only while no other Korvel plays (while
    // holding the busy session lock). Throws PlatformError when the display cannot be reached.
    virtual std::vector<std::string> release_stale_input() = 0;
};

// The backend this build was configured with (KORVEL_PLATFORM in CMake). Lives for the whole program.
Platform& native_platform();

} // namespace korvel::platform
