// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keysyms that the keymap lacks are typed through keycodes that carry nothing, remapped for the time being
// with the core ChangeKeyboardMapping (which recorders follow too) and restored once receivers are done.

#include <chrono>
#include <optional>
#include <vector>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

namespace korvel::platform::x11 {

class SpareKeycodes {
public:
    using Clock = std::chrono::steady_clock;
    // How long receivers get to process a MappingNotify before the key is used, and a release before the
    // keycode is restored: they translate keycodes with the map they cached, so a change that comes too
    // early gives them a wrong symbol or none.
    static constexpr std::chrono::milliseconds SETTLE{30};

    SpareKeycodes(xcb_connection_t* connection, const std::vector<xcb_keycode_t>& unused);

    // Every keycode this pool may remap, for the keymap to leave alone.
    std::vector<xcb_keycode_t> keycodes() const;
    // Drops keycodes that got keysyms of their own (a new layout), unless this pool has them mapped.
    void keep_only(const std::vector<xcb_keycode_t>& unused);

    // The keycode mapped to the keysym now, if any: a repeated keysym reuses it without waiting.
    std::optional<xcb_keycode_t> find(xkb_keysym_t keysym) const;
    // Maps a free keycode to the keysym and makes sure the server applied it. The key must not be pressed
    // before wait_until_usable. Throws PlatformError when there is no spare keycode or all are held down.
    xcb_keycode_t map(xkb_keysym_t keysym);
    void wait_until_usable(xcb_keycode_t keycode) const;

    // A held keycode is neither remapped nor restored; a released one is restored SETTLE later.
    void pressed(xcb_keycode_t keycode);
    void released(xcb_keycode_t keycode);
    // Restores the keycodes released at least SETTLE ago. Sends without flushing. A keycode about to be pressed
    // must be marked pressed first: one reused for a repeated keysym may be due by then.
    void restore_settled();
    // Restores every keycode not held, first waiting out the rest of SETTLE. Sends without flushing; never
    // throws.
    void restore_all() noexcept;

private:
    struct Slot {
        xcb_keycode_t keycode = 0;
        xkb_keysym_t keysym = XKB_KEY_NoSymbol;
        bool held = false;
        Clock::time_point usable_at{};
        Clock::time_point released_at{};
    };
    void set_keysym(Slot& slot, xkb_keysym_t keysym);
    Slot* slot_of(xcb_keycode_t keycode);

    xcb_connection_t* _connection;
    // Highest keycodes first: the least likely to be on a real keyboard.
    std::vector<Slot> _slots;
};

} // namespace korvel::platform::x11
