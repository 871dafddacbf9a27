// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/report_safely.h"
#include "app/platform/x11/backend.h"
#include "app/platform/x11/capture_key_text.h"
#include "app/platform/x11/keymap_tracker.h"
#include "app/platform/x11/record_session.h"

namespace korvel::platform::x11 {

namespace {

constexpr std::uint8_t KEY_PRESS = 2;

class X11KeyboardListener final : public KeyboardListener, private RecordSink {
public:
    explicit X11KeyboardListener(KeyboardCallbacks callbacks)
        : _callbacks(std::move(callbacks)), _texts(_keymap),
          _session(RecordOptions{.keys = true,
                                 .keyboard_mapping_requests = true,
                                 // keys ring the doorbell; the round trip is only a backstop
                                 .flush_interval = std::chrono::milliseconds(20),
                                 .raw_event_doorbell = true,
                                 // keys typed just before stop() still reach the recording
                                 .deliver_at_stop = true},
                   *this) {}
    ~X11KeyboardListener() override { _session.stop(); }

    void start() override { _session.start(); }
    void stop() override { _session.stop(); }

private:
    void attach(xcb_connection_t* control) override {
        _keymap.attach(control);
        _texts.load_compose_table();
    }

    void on_device_event(const DeviceEvent& event) override {
        const bool pressed = event.type == KEY_PRESS;
        const auto report =
            pressed ? _texts.press(event.detail, event.state) : _texts.release(event.detail, event.state);
        if (!report) {
            return;
        }
        // A callback that throws loses only its own report.
        report_safely(pressed ? _callbacks.on_press : _callbacks.on_release, *report);
    }

    void on_keyboard_mapping(const KeyboardMappingChange& change) override { _keymap.apply(change); }
    void on_control_event(const xcb_generic_event_t& event) override { _keymap.on_control_event(event); }

    void on_failure(const std::string& message) override { report_safely(_callbacks.on_failure, message); }

    KeyboardCallbacks _callbacks;
    KeymapTracker _keymap;
    KeyTextTranslator _texts;
    RecordSession _session;
};

} // namespace

std::unique_ptr<KeyboardListener> make_keyboard_listener(KeyboardCallbacks callbacks) {
    return std::make_unique<X11KeyboardListener>(std::move(callbacks));
}

} // namespace korvel::platform::x11
