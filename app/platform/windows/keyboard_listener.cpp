// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/report_safely.h"
#include "app/platform/windows/backend.h"
#include "app/platform/windows/capture_key_text.h"
#include "app/platform/windows/hook_session.h"

namespace korvel::platform::windows {

namespace {

bool is_press(WPARAM message) {
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
}

class WindowsKeyboardListener final : public KeyboardListener, private HookSink {
public:
    explicit WindowsKeyboardListener(KeyboardCallbacks callbacks)
        // Keys pressed just before stop() still reach the recording.
        : _callbacks(std::move(callbacks)), _session(HookKind::Keyboard, *this, HookSession::AtStop::Deliver) {}
    ~WindowsKeyboardListener() override { _session.stop(); }

    void start() override { _session.start(); }
    void stop() override { _session.stop(); }

private:
    void on_started() override { _texts.load_state(); }

    void on_event(const HookEvent& event) override {
        const bool pressed = is_press(event.message);
        const auto report = pressed ? _texts.press(event.key) : _texts.release(event.key);
        if (!report) {
            return;
        }
        // A callback that throws loses only its own report.
        report_safely(pressed ? _callbacks.on_press : _callbacks.on_release, *report);
    }

    void on_failure(const std::string& message) override { report_safely(_callbacks.on_failure, message); }

    KeyboardCallbacks _callbacks;
    KeyTextTranslator _texts;
    HookSession _session;
};

} // namespace

std::unique_ptr<KeyboardListener> make_keyboard_listener(KeyboardCallbacks callbacks) {
    return std::make_unique<WindowsKeyboardListener>(std::move(callbacks));
}

} // namespace korvel::platform::windows
