// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/platform.h"
#include "app/platform/windows/backend.h"

namespace korvel::platform {

namespace {

class WindowsPlatform final : public Platform {
public:
    std::unique_ptr<PointerListener> pointer_listener(PointerCallbacks callbacks) override {
        return windows::make_pointer_listener(std::move(callbacks));
    }
    std::unique_ptr<KeyboardListener> keyboard_listener(KeyboardCallbacks callbacks) override {
        return windows::make_keyboard_listener(std::move(callbacks));
    }
    std::unique_ptr<HotkeyListener> hotkey_listener(std::vector<HotkeyBinding> bindings) override {
        return windows::make_hotkey_listener(std::move(bindings));
    }
    std::unique_ptr<InputSynthesizer> input_synthesizer() override { return windows::make_input_synthesizer(); }
    // SendInput keeps no state of its own apart from the user's: a key that a killed run left down is down
    // in the one keyboard state that the physical keyboard shares, so nothing tells it from a key the user
    // holds. Releasing nothing is the only safe choice; the next real press and release of the key clears it.
    std::vector<std::string> release_stale_input() override { return {}; }
};

} // namespace

Platform& native_platform() {
    static WindowsPlatform platform;
    return platform;
}

} // namespace korvel::platform
