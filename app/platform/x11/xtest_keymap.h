// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The keymap of the device that XTest types through, and how to reach a keysym on it: which keycode, and
// which modifiers to hold or locks to toggle around it.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

namespace korvel::platform::x11 {

// The keyboard state that events carry: real modifier masks (Shift 0x1 ... Mod5 0x80) and the group.
struct KeyboardState {
    std::uint8_t depressed = 0;
    std::uint8_t latched = 0;
    std::uint8_t locked = 0;
    std::uint8_t group = 0;
};

// What to do around a keycode so that it yields a keysym: hold `modifiers` (pressed before in order,
// released after in reverse) and toggle `locks` (pressed and released before, and again after).
struct KeyStroke {
    xcb_keycode_t keycode = 0;
    std::vector<xcb_keycode_t> modifiers;
    std::vector<xcb_keycode_t> locks;
};

class XtestKeymap {
public:
    // Sets up XKB on the connection (PlatformError when the server lacks it), finds the XTest keyboard,
    // asks for its keymap change notifications and loads its keymap.
    explicit XtestKeymap(xcb_connection_t* connection);
    XtestKeymap(const XtestKeymap&) = delete;
    XtestKeymap& operator=(const XtestKeymap&) = delete;
    ~XtestKeymap();

    // Reloads the keymap when the server reported a change since the last call (a layout switch, a remapped
    // keycode) and returns true. Cheap when nothing changed: it only looks at events already read.
    bool refresh_if_changed();
    // Reloads now, for instance right after this process remapped a keycode.
    void reload();

    // Keycodes that carry no keysym at all.
    std::vector<xcb_keycode_t> unused_keycodes() const;
    // Keycodes set aside for temporary remapping: never offered by keycode_for, never used as modifiers.
    void reserve(std::vector<xcb_keycode_t> keycodes);

    // The keycode that types the keysym in the state's group: one that yields it under the state as it is,
    // else the one at the lowest level; nullopt when the keymap lacks it.
    std::optional<xcb_keycode_t> keycode_for(xkb_keysym_t keysym, const KeyboardState& state);
    // The cheapest modifiers to add and locks to toggle so that the keycode yields the keysym. Held
    // modifiers stay held and apply on top, as they would to a user's key press: Shift held and "a" asked
    // gives "A", as a recorded Shift+a replays. Locks left on are worked around.
    KeyStroke stroke_for(xcb_keycode_t keycode, xkb_keysym_t keysym, const KeyboardState& state);

private:
    struct Candidate {
        xcb_keycode_t keycode;
        xkb_layout_index_t layout;
        xkb_level_index_t level;
    };
    void index_keymap();
    xkb_keysym_t keysym_under(xcb_keycode_t keycode, const KeyboardState& state, std::uint8_t add_mods,
                              std::uint8_t toggle_locks);

    xcb_connection_t* _connection;
    std::int32_t _device_id = -1;
    std::uint8_t _xkb_event_base = 0;
    xkb_context* _context = nullptr;
    xkb_keymap* _keymap = nullptr;
    xkb_state* _scratch = nullptr;
    bool _stale = false;
    std::vector<xcb_keycode_t> _reserved;
    std::unordered_map<xkb_keysym_t, std::vector<Candidate>> _by_keysym;
    // Per real modifier bit: a key whose press sets just that modifier, and a key whose press and release
    // toggles it as a lock (0 when the keymap has none).
    std::array<xcb_keycode_t, 8> _modifier_keys{};
    std::array<xcb_keycode_t, 8> _lock_keys{};
};

} // namespace korvel::platform::x11
