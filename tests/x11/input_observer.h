// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A receiving application for synthesis tests: a window over the whole screen, on a connection of its own,
// that holds the keyboard focus and reports what arrives, with keys translated as an XKB client would.

#include <cstdint>
#include <string>
#include <vector>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

namespace korvel::test {

struct ObservedEvent {
    enum class Kind { Motion, ButtonPress, ButtonRelease, KeyPress, KeyRelease, KeymapChange };
    Kind kind = Kind::Motion;
    int x = 0;
    int y = 0;
    // Button number or keycode.
    int detail = 0;
    std::uint16_t state = 0;
    // Keys: the keysym and text under the event's own modifier state and the keymap at that point.
    xkb_keysym_t keysym = XKB_KEY_NoSymbol;
    std::string text;
    // The server's clock, in milliseconds, when it generated the event: when an injected request took effect.
    xcb_timestamp_t server_time = 0;
};

class InputObserver {
public:
    InputObserver();
    InputObserver(const InputObserver&) = delete;
    InputObserver& operator=(const InputObserver&) = delete;
    ~InputObserver();

    // Everything that arrived since the last call. Make the injecting connection round-trip first, so the
    // server has handled its requests: after that the events are already on their way here.
    std::vector<ObservedEvent> take();

    // The server's view, straight from it.
    std::vector<std::uint8_t> keys_down();
    std::uint16_t pointer_mask();
    std::pair<int, int> pointer_position();
    std::vector<xcb_keysym_t> keyboard_mapping();
    void warp_pointer(int x, int y);

    xcb_connection_t* connection() const { return _connection; }
    xcb_window_t root() const { return _root; }

private:
    void load_keymap();
    void translate(ObservedEvent& event);

    xcb_connection_t* _connection = nullptr;
    xcb_window_t _root = 0;
    xcb_window_t _window = 0;
    std::int32_t _keyboard = -1;
    std::uint8_t _xkb_event = 0;
    xkb_context* _context = nullptr;
    xkb_keymap* _keymap = nullptr;
    xkb_state* _state = nullptr;
};

} // namespace korvel::test
