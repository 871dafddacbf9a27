// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>

#include "app/platform/named_keys.h"
#include "app/platform/report_safely.h"
#include "app/platform/x11/backend.h"
#include "app/platform/x11/record_session.h"

namespace korvel::platform::x11 {

namespace {

constexpr std::uint8_t BUTTON_PRESS = 4;
constexpr std::uint8_t BUTTON_RELEASE = 5;
constexpr std::uint8_t MOTION_NOTIFY = 6;

// The text of a button that is not a wheel notch.
std::string text_of_button(std::uint8_t button) {
    switch (button) {
    case 1:
        return std::string(button_text(MouseButton::Left));
    case 2:
        return std::string(button_text(MouseButton::Middle));
    case 3:
        return std::string(button_text(MouseButton::Right));
    case 8:
        return std::string(button_text(MouseButton::Back));
    case 9:
        return std::string(button_text(MouseButton::Forward));
    default:
        return "Button.button" + std::to_string(button);
    }
}

// Wheel notches come as presses and releases of buttons 4 to 7: one scroll per press.
bool wheel_step(std::uint8_t button, double& dx, double& dy) {
    switch (button) {
    case 4:
        dy = 1;
        return true;
    case 5:
        dy = -1;
        return true;
    case 6:
        dx = -1;
        return true;
    case 7:
        dx = 1;
        return true;
    default:
        return false;
    }
}

class X11PointerListener final : public PointerListener, private RecordSink {
public:
    explicit X11PointerListener(PointerCallbacks callbacks)
        : _callbacks(std::move(callbacks)),
          _session(RecordOptions{.pointer = true, .raw_event_doorbell = true, .deliver_at_stop = true}, *this) {}
    ~X11PointerListener() override { _session.stop(); }

    void start() override { _session.start(); }
    void stop() override { _session.stop(); }

private:
    void on_device_event(const DeviceEvent& event) override {
        const double x = event.root_x;
        const double y = event.root_y;
        // A callback that throws loses only its own report.
        if (event.type == MOTION_NOTIFY) {
            report_safely(_callbacks.on_move, x, y);
            return;
        }
        double dx = 0;
        double dy = 0;
        if (wheel_step(event.detail, dx, dy)) {
            if (event.type == BUTTON_PRESS) {
                report_safely(_callbacks.on_scroll, x, y, dx, dy);
            }
            return;
        }
        if (event.type == BUTTON_PRESS || event.type == BUTTON_RELEASE) {
            report_safely(_callbacks.on_click, x, y, text_of_button(event.detail), event.type == BUTTON_PRESS);
        }
    }

    void on_failure(const std::string& message) override { report_safely(_callbacks.on_failure, message); }

    PointerCallbacks _callbacks;
    RecordSession _session;
};

} // namespace

std::unique_ptr<PointerListener> make_pointer_listener(PointerCallbacks callbacks) {
    return std::make_unique<X11PointerListener>(std::move(callbacks));
}

} // namespace korvel::platform::x11
