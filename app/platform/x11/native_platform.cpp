// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/platform.h"
#include "app/platform/x11/backend.h"
#include "app/platform/x11/monitor_query.h"
#include "app/platform/x11/x11_connection.h"

namespace korvel::platform {

namespace {

class X11Platform final : public Platform {
public:
    std::unique_ptr<PointerListener> pointer_listener(PointerCallbacks callbacks) override {
        return x11::make_pointer_listener(std::move(callbacks));
    }
    std::unique_ptr<KeyboardListener> keyboard_listener(KeyboardCallbacks callbacks) override {
        return x11::make_keyboard_listener(std::move(callbacks));
    }
    std::unique_ptr<HotkeyListener> hotkey_listener(std::vector<HotkeyBinding> bindings) override {
        return x11::make_hotkey_listener(std::move(bindings));
    }
    std::unique_ptr<InputSynthesizer> input_synthesizer() override { return x11::make_input_synthesizer(); }
    std::vector<std::string> release_stale_input() override { return x11::release_stale_input(); }
    // A connection of its own: a synthesizer would reserve keycodes only to be asked about monitors.
    MonitorLayout monitors() override {
        const x11::Connection connection;
        return x11::query_monitors(connection.get(), connection.root(), x11::randr_has_monitors(connection.get()));
    }
};

} // namespace

Platform& native_platform() {
    static X11Platform platform;
    return platform;
}

} // namespace korvel::platform
