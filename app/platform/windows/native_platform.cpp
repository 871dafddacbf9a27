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
};

} // namespace

Platform& native_platform() {
    static WindowsPlatform platform;
    return platform;
}

} // namespace korvel::platform
