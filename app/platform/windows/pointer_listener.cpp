// SPDX-License-Identifier: GPL-3.0-or-later
#include <optional>
#include <string>
#include <utility>

#include "app/platform/named_keys.h"
#include "app/platform/report_safely.h"
#include "app/platform/windows/backend.h"
#include "app/platform/windows/hook_session.h"

namespace korvel::platform::windows {

namespace {

// One notch of the wheel, as Windows counts it.
constexpr int WHEEL_NOTCH = WHEEL_DELTA;

// Wheel deltas add up until they make whole notches: fine-grained wheels and touchpads send fractions of a
// notch, which a replay would otherwise round away to nothing.
class WheelAxis {
public:
    // The whole notches that this delta completes, keeping the remainder for the next.
    int add(int delta) {
        _pending += delta;
        const int notches = _pending / WHEEL_NOTCH;
        _pending -= notches * WHEEL_NOTCH;
        return notches;
    }

private:
    int _pending = 0;
};

class WindowsPointerListener final : public PointerListener, private HookSink {
public:
    explicit WindowsPointerListener(PointerCallbacks callbacks)
        // Input made just before stop() still reaches the recording.
        : _callbacks(std::move(callbacks)), _session(HookKind::Mouse, *this, HookSession::AtStop::Deliver) {}
    ~WindowsPointerListener() override { _session.stop(); }

    void start() override { _session.start(); }
    void stop() override { _session.stop(); }

private:
    void on_event(const HookEvent& event) override {
        const MSLLHOOKSTRUCT& mouse = event.mouse;
        const double x = mouse.pt.x;
        const double y = mouse.pt.y;
        // A callback that throws loses only its own report.
        switch (event.message) {
        case WM_MOUSEMOVE:
            report_safely(_callbacks.on_move, x, y);
            return;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL: {
            const int delta = static_cast<short>(HIWORD(mouse.mouseData));
            // Positive deltas turn the wheel away from the user (up) or to the right, as reported.
            const bool vertical = event.message == WM_MOUSEWHEEL;
            const int notches = (vertical ? _vertical : _horizontal).add(delta);
            if (notches != 0) {
                report_safely(_callbacks.on_scroll, x, y, vertical ? 0.0 : notches, vertical ? notches : 0.0);
            }
            return;
        }
        default:
            break;
        }
        const auto [button, pressed] = button_of(event.message, mouse.mouseData);
        if (button) {
            report_safely(_callbacks.on_click, x, y, button_text(*button), pressed);
        }
    }

    static std::pair<std::optional<MouseButton>, bool> button_of(WPARAM message, DWORD data) {
        switch (message) {
        case WM_LBUTTONDOWN:
            return {MouseButton::Left, true};
        case WM_LBUTTONUP:
            return {MouseButton::Left, false};
        case WM_RBUTTONDOWN:
            return {MouseButton::Right, true};
        case WM_RBUTTONUP:
            return {MouseButton::Right, false};
        case WM_MBUTTONDOWN:
            return {MouseButton::Middle, true};
        case WM_MBUTTONUP:
            return {MouseButton::Middle, false};
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP:
            return {HIWORD(data) == XBUTTON1 ? MouseButton::Back : MouseButton::Forward, message == WM_XBUTTONDOWN};
        default:
            return {std::nullopt, false};
        }
    }

    void on_failure(const std::string& message) override { report_safely(_callbacks.on_failure, message); }

    PointerCallbacks _callbacks;
    WheelAxis _vertical;
    WheelAxis _horizontal;
    HookSession _session;
};

} // namespace

std::unique_ptr<PointerListener> make_pointer_listener(PointerCallbacks callbacks) {
    return std::make_unique<WindowsPointerListener>(std::move(callbacks));
}

} // namespace korvel::platform::windows
