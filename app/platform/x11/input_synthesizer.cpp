// SPDX-License-Identifier: GPL-3.0-or-later
// The X11 input synthesizer: XTest events on one xcb connection of its own.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "app/platform/platform_errors.h"
#include "app/platform/synthesizer_rules.h"
#include "app/platform/x11/backend.h"
#include "app/platform/x11/modifier_state.h"
#include "app/platform/x11/monitor_query.h"
#include "app/platform/x11/spare_keycodes.h"
#include "app/platform/x11/synthesis_key_names.h"
#include "app/platform/x11/synthesizer_clients.h"
#include "app/platform/x11/x11_connection.h"
#include "app/platform/x11/xcb_xkb.h"
#include "app/platform/x11/xtest_keymap.h"

namespace korvel::platform::x11 {

namespace {

// Wheel buttons: one press and release per notch.
constexpr std::uint8_t WHEEL_UP = 4;
constexpr std::uint8_t WHEEL_DOWN = 5;
constexpr std::uint8_t WHEEL_LEFT = 6;
constexpr std::uint8_t WHEEL_RIGHT = 7;

// The X button of each named button.
std::uint8_t button_number(std::string_view name) {
    switch (mouse_button_or_throw(name)) {
    case MouseButton::Left:
        return 1;
    case MouseButton::Middle:
        return 2;
    case MouseButton::Right:
        return 3;
    case MouseButton::Back:
        return 8;
    case MouseButton::Forward:
        return 9;
    }
    return 1; // not reached: every button has its case
}

std::int16_t clamp_coordinate(std::int64_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max()));
}

NamedKeysym resolve_key_name(std::string_view name) {
    if (const auto named = keysym_for_key_name(name)) {
        return *named;
    }
    throw_unknown_key_name(name, "keysym");
}

class XtestSynthesizer final : public InputSynthesizer {
public:
    XtestSynthesizer() {
        _connection.require_extension(&xcb_test_id, "XTEST");
        _keymap = std::make_unique<XtestKeymap>(_connection.get());
        _spares = std::make_unique<SpareKeycodes>(_connection.get(), _keymap->unused_keycodes());
        _keymap->reserve(_spares->keycodes());
        _has_monitors = randr_has_monitors(_connection.get());
    }

    XtestSynthesizer(const XtestSynthesizer&) = delete;
    XtestSynthesizer& operator=(const XtestSynthesizer&) = delete;

    // Releases what is still held, newest first, and undoes the remapped keycodes. Returns once the server
    // has applied it all, so whoever looks next finds nothing held.
    ~XtestSynthesizer() override {
        if (_connection.broken()) {
            return;
        }
        for (auto it = _held_buttons.rbegin(); it != _held_buttons.rend(); ++it) {
            fake(XCB_BUTTON_RELEASE, *it);
        }
        for (auto it = _held_keys.rbegin(); it != _held_keys.rend(); ++it) {
            fake(XCB_KEY_RELEASE, *it);
            _spares->released(*it);
        }
        xcb_flush(_connection.get());
        _spares->restore_all();
        xcb_connection_t* c = _connection.get();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    std::string name() const override { return "X11 XTest"; }

    std::pair<std::int64_t, std::int64_t> size() override {
        return query_primary_size(_connection.get(), _connection.root(), _has_monitors);
    }

    MonitorLayout monitors() override { return query_monitors(_connection.get(), _connection.root(), _has_monitors); }

    Modifiers held_modifiers() override {
        xcb_connection_t* c = _connection.get();
        // XKB's base modifiers are the ones that keys hold down, latches and locks apart.
        Reply<xcb_xkb_get_state_reply_t> state(
            xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
        if (!state) {
            throw_connection_lost();
        }
        return modifiers_of_state(state->baseMods);
    }

    void move_to(std::int64_t x, std::int64_t y) override {
        begin_request();
        fake_motion(x, y);
        finish();
    }

    void mouse_down(std::int64_t x, std::int64_t y, std::string_view button) override {
        const std::uint8_t number = button_number(button);
        begin_request();
        fake_motion(x, y);
        fake(XCB_BUTTON_PRESS, number);
        if (std::find(_held_buttons.begin(), _held_buttons.end(), number) == _held_buttons.end()) {
            _held_buttons.push_back(number);
        }
        finish();
    }

    void mouse_up(std::int64_t x, std::int64_t y, std::string_view button) override {
        const std::uint8_t number = button_number(button);
        begin_request();
        fake_motion(x, y);
        fake(XCB_BUTTON_RELEASE, number);
        std::erase(_held_buttons, number);
        finish();
    }

    void scroll_vertical(std::int64_t notches) override { scroll(notches, WHEEL_UP, WHEEL_DOWN); }
    void scroll_horizontal(std::int64_t notches) override { scroll(notches, WHEEL_RIGHT, WHEEL_LEFT); }

    void key_down(std::string_view key) override {
        const NamedKeysym named = resolve_key_name(key);
        const KeyboardState state = begin_key_request();
        const auto [keycode, keysym] = keycode_to_press(named, state);
        // Held before the settled keycodes go back: a lent keycode reused for a repeated keysym may have been
        // released long enough ago to be due, and restoring it now would send its press as nothing.
        _spares->pressed(keycode);
        _spares->restore_settled();
        send_stroke(_keymap->stroke_for(keycode, keysym, state), true);
        _pressed_for[keysym] = keycode;
        finish();
    }

    void key_up(std::string_view key) override {
        const NamedKeysym named = resolve_key_name(key);
        const KeyboardState state = begin_key_request();
        // The keycode that key_down pressed, even if the keymap changed since; else wherever the keysym is.
        std::optional<std::pair<xcb_keycode_t, xkb_keysym_t>> target;
        for (const xkb_keysym_t keysym : {named.keysym, named.fallback}) {
            if (keysym == XKB_KEY_NoSymbol || target) {
                continue;
            }
            if (const auto pressed = _pressed_for.find(keysym); pressed != _pressed_for.end()) {
                target.emplace(pressed->second, keysym);
                _pressed_for.erase(pressed);
            } else if (const auto spare = _spares->find(keysym)) {
                target.emplace(*spare, keysym);
            } else if (const auto keycode = _keymap->keycode_for(keysym, state)) {
                target.emplace(*keycode, keysym);
            }
        }
        // A keysym that the keymap lacks and that nothing pressed has nothing to release.
        if (target) {
            send_stroke(_keymap->stroke_for(target->first, target->second, state), false);
            _spares->released(target->first);
        }
        _spares->restore_settled();
        finish();
    }

    void set_failsafe(bool enabled) override { _failsafe = enabled; }

    void set_pause(double seconds) override { _pause = checked_pause(seconds); }

private:
    [[noreturn]] static void throw_connection_lost() {
        throw PlatformError("lost the connection to the X display " + display_name());
    }

    void check_failsafe(xcb_query_pointer_cookie_t cookie) {
        Reply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(_connection.get(), cookie, nullptr));
        if (!pointer) {
            throw_connection_lost();
        }
        check_failsafe_corner(pointer->root_x, pointer->root_y);
    }

    void begin_request() {
        if (_failsafe) {
            check_failsafe(xcb_query_pointer(_connection.get(), _connection.root()));
        }
        _spares->restore_settled();
    }

    // The failsafe and the keyboard state in one round trip; the state decides which modifiers a key needs.
    KeyboardState begin_key_request() {
        xcb_connection_t* c = _connection.get();
        std::optional<xcb_query_pointer_cookie_t> pointer;
        if (_failsafe) {
            pointer = xcb_query_pointer(c, _connection.root());
        }
        const xcb_xkb_get_state_cookie_t state_cookie = xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD);
        if (pointer) {
            try {
                check_failsafe(*pointer);
            } catch (...) {
                xcb_discard_reply(c, state_cookie.sequence);
                throw;
            }
        }
        Reply<xcb_xkb_get_state_reply_t> server_state(xcb_xkb_get_state_reply(c, state_cookie, nullptr));
        if (!server_state) {
            throw_connection_lost();
        }
        if (_keymap->refresh_if_changed()) {
            _spares->keep_only(_keymap->unused_keycodes());
            _keymap->reserve(_spares->keycodes());
        }
        return KeyboardState{server_state->baseMods, server_state->latchedMods, server_state->lockedMods,
                             server_state->group};
    }

    // The keycode for the keysym (or its fallback), remapping a spare keycode when the keymap has neither.
    std::pair<xcb_keycode_t, xkb_keysym_t> keycode_to_press(const NamedKeysym& named, const KeyboardState& state) {
        for (const xkb_keysym_t keysym : {named.keysym, named.fallback}) {
            if (keysym == XKB_KEY_NoSymbol) {
                continue;
            }
            if (const auto spare = _spares->find(keysym)) {
                return {*spare, keysym};
            }
            if (const auto keycode = _keymap->keycode_for(keysym, state)) {
                return {*keycode, keysym};
            }
        }
        const xcb_keycode_t keycode = _spares->map(named.keysym);
        // The remapped key's type (and so what Shift or Caps Lock do to it) is the server's to decide.
        if (!_keymap->refresh_if_changed()) {
            _keymap->reload();
        }
        _spares->wait_until_usable(keycode);
        return {keycode, named.keysym};
    }

    void send_stroke(const KeyStroke& stroke, bool press) {
        // A lock key that this synthesizer holds down cannot be toggled; the key goes as it is.
        const bool toggle = std::none_of(stroke.locks.begin(), stroke.locks.end(), [&](xcb_keycode_t lock) {
            return std::find(_held_keys.begin(), _held_keys.end(), lock) != _held_keys.end();
        });
        if (toggle) {
            tap(stroke.locks);
        }
        for (const xcb_keycode_t modifier : stroke.modifiers) {
            press_key(modifier);
        }
        if (press) {
            press_key(stroke.keycode);
        } else {
            release_key(stroke.keycode);
        }
        for (auto it = stroke.modifiers.rbegin(); it != stroke.modifiers.rend(); ++it) {
            release_key(*it);
        }
        if (toggle) {
            tap(stroke.locks);
        }
    }

    void tap(const std::vector<xcb_keycode_t>& keycodes) {
        for (const xcb_keycode_t keycode : keycodes) {
            fake(XCB_KEY_PRESS, keycode);
            fake(XCB_KEY_RELEASE, keycode);
        }
    }

    void press_key(xcb_keycode_t keycode) {
        if (std::find(_held_keys.begin(), _held_keys.end(), keycode) == _held_keys.end()) {
            _held_keys.push_back(keycode);
        }
        fake(XCB_KEY_PRESS, keycode);
    }

    void release_key(xcb_keycode_t keycode) {
        std::erase(_held_keys, keycode);
        fake(XCB_KEY_RELEASE, keycode);
    }

    void scroll(std::int64_t notches, std::uint8_t positive_button, std::uint8_t negative_button) {
        check_scroll_notches(notches);
        begin_request();
        const std::uint8_t button = notches > 0 ? positive_button : negative_button;
        for (std::int64_t i = 0; i < std::abs(notches); ++i) {
            fake(XCB_BUTTON_PRESS, button);
            fake(XCB_BUTTON_RELEASE, button);
        }
        finish();
    }

    void fake(std::uint8_t type, std::uint8_t detail) {
        xcb_test_fake_input(_connection.get(), type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    void fake_motion(std::int64_t x, std::int64_t y) {
        xcb_test_fake_input(_connection.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, _connection.root(),
                            clamp_coordinate(x), clamp_coordinate(y), 0);
    }

    void finish() {
        if (xcb_flush(_connection.get()) <= 0 || _connection.broken()) {
            throw_connection_lost();
        }
        if (_pause > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(_pause));
        }
    }

    Connection _connection;
    // Before any input is sent, until the last is: the hotkey listener passes over the keys sent here.
    SynthesizerClientRegistration _registration{_connection.get()};
    std::unique_ptr<XtestKeymap> _keymap;
    std::unique_ptr<SpareKeycodes> _spares;
    bool _has_monitors = false;
    bool _failsafe = false;
    double _pause = 0;
    // What this synthesizer holds down, in the order it pressed them.
    std::vector<xcb_keycode_t> _held_keys;
    std::vector<std::uint8_t> _held_buttons;
    // The keycode key_down pressed for each keysym, so key_up releases that one.
    std::unordered_map<xkb_keysym_t, xcb_keycode_t> _pressed_for;
};

} // namespace

std::unique_ptr<InputSynthesizer> make_input_synthesizer() {
    return std::make_unique<XtestSynthesizer>();
}

} // namespace korvel::platform::x11
