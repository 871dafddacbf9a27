// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "app/platform/report_safely.h"
#include "app/platform/x11/backend.h"
#include "app/platform/x11/capture_key_text.h"
#include "app/platform/x11/keymap_tracker.h"
#include "app/platform/x11/modifier_state.h"
#include "app/platform/x11/record_session.h"
#include "app/platform/x11/synthesizer_clients.h"

namespace korvel::platform::x11 {

namespace {

constexpr std::uint8_t KEY_PRESS = 2;
constexpr std::uint8_t KEY_RELEASE = 3;
constexpr std::uint8_t BUTTON_PRESS = 4;
constexpr std::uint8_t BUTTON_RELEASE = 5;
constexpr std::uint8_t BACK_BUTTON = 8;
constexpr std::uint8_t FORWARD_BUTTON = 9;
// Keys arrive at once through the raw-event doorbell; the round trip is only a backstop, so it can be slow
// and keep the always-running listener cheap.
constexpr std::chrono::milliseconds HOTKEY_FLUSH_INTERVAL{20};

// Observes the keys through RECORD rather than grabbing them: grabs fail when another client holds the key,
// and the focused application still gets the key. It also records who injects keys with XTest: the keys this
// process's synthesizers send are passed over, so a macro that types Esc does not stop itself, while keys
// other programs inject (xdotool) count as the user's.
class X11HotkeyListener final : public HotkeyListener, private RecordSink {
public:
    explicit X11HotkeyListener(std::vector<HotkeyBinding> bindings)
        : _bindings(std::move(bindings)), _session(RecordOptions{.keys = true,
                                                                 .buttons = binds_a_button(_bindings),
                                                                 .keyboard_mapping_requests = true,
                                                                 .fake_input_requests = true,
                                                                 .flush_interval = HOTKEY_FLUSH_INTERVAL,
                                                                 .raw_event_doorbell = true},
                                                   *this) {}
    ~X11HotkeyListener() override { _session.stop(); }

    void start() override { _session.start(); }
    void stop() override { _session.stop(); }

private:
    void attach(xcb_connection_t* control) override {
        _keymap.attach(control);
        synthesizer_clients::forget_closing();
    }

    static bool binds_a_button(const std::vector<HotkeyBinding>& bindings) {
        return std::any_of(bindings.begin(), bindings.end(),
                           [](const HotkeyBinding& binding) { return is_button_key(binding.shortcut.key); });
    }

    void on_fake_input(const FakeInputRequest& request) override {
        _own_key.reset();
        if (request.type >= KEY_PRESS && request.type <= BUTTON_RELEASE &&
            synthesizer_clients::contains(request.client)) {
            _own_key = OwnKey{request.type, request.detail};
        }
    }

    void on_client_gone(std::uint32_t client) override { synthesizer_clients::client_gone(client); }

    void on_device_event(const DeviceEvent& event) override {
        // The event right after our own injection is that injection's, if it matches: an injection that changed
        // nothing (the release of a key that is not down) causes none.
        const bool own = _own_key && _own_key->type == event.type && _own_key->detail == event.detail;
        _own_key.reset();
        // Our own keys leave the user's presses alone: they neither fire nor count towards auto-repeat.
        if (own) {
            return;
        }
        if (event.type == BUTTON_PRESS || event.type == BUTTON_RELEASE) {
            if (event.type == BUTTON_PRESS) {
                on_button_press(event);
            }
            return;
        }
        if (event.type != KEY_PRESS) {
            _down[event.detail] = false;
            return;
        }
        // Auto-repeat presses a held key again without releasing it: once per press.
        if (_down[event.detail]) {
            return;
        }
        _down[event.detail] = true;
        // The key by the text the keyboard listener gives it alone, as shortcuts name it.
        fire(alone_text(_keymap.lookup(event.detail, event.state)), event.state);
    }

    // The thumb buttons, 8 and 9 as the pointer listener reports them; the others are never shortcuts.
    void on_button_press(const DeviceEvent& event) {
        if (event.detail == BACK_BUTTON) {
            fire(std::string(BACK_BUTTON_KEY), event.state);
        } else if (event.detail == FORWARD_BUTTON) {
            fire(std::string(FORWARD_BUTTON_KEY), event.state);
        }
    }

    void fire(const std::string& key, std::uint16_t state) {
        // The state is the server's: it includes modifiers that a playback holds.
        const Modifiers held = modifiers_of_state(state);
        const bool others = (state & OTHER_MODIFIERS_MASK) != 0;
        for (const HotkeyBinding& binding : _bindings) {
            const Modifiers& needed = binding.shortcut.modifiers;
            const bool fires = binding.with_any_modifiers ? held.contains(needed) : held == needed && !others;
            if (binding.shortcut.key == key && binding.action && fires) {
                report_safely(binding.action);
            }
        }
    }

    void on_keyboard_mapping(const KeyboardMappingChange& change) override { _keymap.apply(change); }
    void on_control_event(const xcb_generic_event_t& event) override { _keymap.on_control_event(event); }
    // The hotkeys fall silent; the window has no way to show a later failure.
    void on_failure(const std::string& /*message*/) override {}

    std::vector<HotkeyBinding> _bindings;
    KeymapTracker _keymap;
    std::array<bool, 256> _down{};
    struct OwnKey {
        std::uint8_t type;
        std::uint8_t detail;
    };
    // Set by our own synthesizer's key injection until the next key event.
    std::optional<OwnKey> _own_key;
    RecordSession _session;
};

} // namespace

std::unique_ptr<HotkeyListener> make_hotkey_listener(std::vector<HotkeyBinding> bindings) {
    return std::make_unique<X11HotkeyListener>(std::move(bindings));
}

} // namespace korvel::platform::x11
