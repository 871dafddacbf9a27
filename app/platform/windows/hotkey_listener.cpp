// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "app/platform/report_safely.h"
#include "app/platform/windows/backend.h"
#include "app/platform/windows/capture_key_text.h"
#include "app/platform/windows/hook_session.h"
#include "app/platform/windows/own_input.h"
#include "app/platform/windows/virtual_keys.h"

namespace korvel::platform::windows {

namespace {

// Observes the keys through the keyboard hook rather than registering them (RegisterHotKey): registration
// fails when another program holds the key, and takes the key away from the focused application. Keys that this
// process's synthesizer sends are passed over (a macro may type Esc); keys other programs inject count as the
// user's.
class WindowsHotkeyListener final : public HotkeyListener, private HookSink {
public:
    explicit WindowsHotkeyListener(std::vector<HotkeyBinding> bindings)
        // No shortcut fires once the listener is stopped, even one pressed just before.
        : _bindings(std::move(bindings)), _session(HookKind::Keyboard, *this, HookSession::AtStop::Drop) {
        // The mouse hook only when a thumb button is bound: every pointer move passes through it.
        if (std::any_of(_bindings.begin(), _bindings.end(),
                        [](const HotkeyBinding& binding) { return is_button_key(binding.shortcut.key); })) {
            _button_session = std::make_unique<HookSession>(HookKind::Mouse, _buttons, HookSession::AtStop::Drop);
        }
    }
    ~WindowsHotkeyListener() override { stop(); }

    void start() override {
        _session.start();
        if (_button_session) {
            _button_session->start();
        }
    }
    void stop() override {
        if (_button_session) {
            _button_session->stop();
        }
        _session.stop();
    }

private:
    // The thumb buttons, on the mouse hook's own delivery thread.
    class ButtonSink final : public HookSink {
    public:
        explicit ButtonSink(const std::vector<HotkeyBinding>& bindings) : _bindings(bindings) {}

        void on_event(const HookEvent& event) override {
            if (event.message != WM_XBUTTONDOWN || is_own_input(event.mouse)) {
                return;
            }
            const std::string_view key =
                HIWORD(event.mouse.mouseData) == XBUTTON1 ? BACK_BUTTON_KEY : FORWARD_BUTTON_KEY;
            const Modifiers held = event.held;
            for (const HotkeyBinding& binding : _bindings) {
                const Modifiers& needed = binding.shortcut.modifiers;
                const bool fires = binding.with_any_modifiers ? held.contains(needed) : held == needed;
                if (binding.shortcut.key == key && binding.action && fires) {
                    report_safely(binding.action);
                }
            }
        }
        void on_failure(const std::string& /*message*/) override {}

    private:
        const std::vector<HotkeyBinding>& _bindings;
    };

    void on_started() override {
        _state.load();
        for (int key = 0; key < 256; ++key) {
            _user_down[key] = _state.down(static_cast<std::uint8_t>(key));
        }
    }

    void on_event(const HookEvent& event) override {
        const auto key = static_cast<std::uint8_t>(event.key.vkCode);
        const bool pressed = event.message == WM_KEYDOWN || event.message == WM_SYSKEYDOWN;
        // Modifiers count whoever holds them, a playback included, as on X11 where the server's state tells.
        // AltGr holds Right Alt and the Left Ctrl that Windows adds: Ctrl+Alt, as Windows has it.
        const Modifiers held = held_modifiers();
        _state.apply(key, pressed);
        // Our own keys leave the user's presses alone: they neither fire nor count towards auto-repeat.
        if (is_own_input(event.key)) {
            return;
        }
        // Auto-repeat presses a held key again without releasing it: once per press.
        const bool repeat = pressed && _user_down[key];
        _user_down[key] = pressed;
        if (!pressed || repeat) {
            return;
        }
        // The key by the text the keyboard listener gives it alone, as shortcuts name it.
        const std::string text = alone_text(event.key, foreground_layout());
        for (const HotkeyBinding& binding : _bindings) {
            const Modifiers& needed = binding.shortcut.modifiers;
            const bool fires = binding.with_any_modifiers ? held.contains(needed) : held == needed;
            if (binding.shortcut.key == text && binding.action && fires) {
                report_safely(binding.action);
            }
        }
    }

    // Shift, Ctrl, Alt and the Windows keys, whoever holds them. Caps Lock and Num Lock are states, not held
    // keys.
    Modifiers held_modifiers() const {
        Modifiers held;
        for (const auto& [key, modifier] :
             {std::pair{vk::LCONTROL, Modifier::Ctrl}, std::pair{vk::RCONTROL, Modifier::Ctrl},
              std::pair{vk::LMENU, Modifier::Alt}, std::pair{vk::RMENU, Modifier::Alt},
              std::pair{vk::LSHIFT, Modifier::Shift}, std::pair{vk::RSHIFT, Modifier::Shift},
              std::pair{vk::LWIN, Modifier::Super}, std::pair{vk::RWIN, Modifier::Super}}) {
            if (_state.down(key)) {
                held.add(modifier);
            }
        }
        return held;
    }

    // The hotkeys fall silent; the window has no way to show a later failure.
    void on_failure(const std::string& /*message*/) override {}

    std::vector<HotkeyBinding> _bindings;
    // Every key held, the synthesizer's too.
    KeyboardState _state;
    // The keys held by anyone but this process's synthesizer.
    std::array<bool, 256> _user_down{};
    HookSession _session;
    ButtonSink _buttons{_bindings};
    std::unique_ptr<HookSession> _button_session;
};

} // namespace

std::unique_ptr<HotkeyListener> make_hotkey_listener(std::vector<HotkeyBinding> bindings) {
    return std::make_unique<WindowsHotkeyListener>(std::move(bindings));
}

} // namespace korvel::platform::windows
