// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/x11/spare_keycodes.h"

#include <algorithm>
#include <thread>

#include "app/platform/platform_errors.h"
#include "app/platform/x11/x11_connection.h"

namespace korvel::platform::x11 {

SpareKeycodes::SpareKeycodes(xcb_connection_t* connection, const std::vector<xcb_keycode_t>& unused)
    : _connection(connection) {
    for (auto it = unused.rbegin(); it != unused.rend(); ++it) {
        _slots.push_back(Slot{*it});
    }
}

std::vector<xcb_keycode_t> SpareKeycodes::keycodes() const {
    std::vector<xcb_keycode_t> keycodes;
    for (const Slot& slot : _slots) {
        keycodes.push_back(slot.keycode);
    }
    return keycodes;
}

void SpareKeycodes::keep_only(const std::vector<xcb_keycode_t>& unused) {
    std::erase_if(_slots, [&](const Slot& slot) {
        return slot.keysym == XKB_KEY_NoSymbol && std::find(unused.begin(), unused.end(), slot.keycode) == unused.end();
    });
}

std::optional<xcb_keycode_t> SpareKeycodes::find(xkb_keysym_t keysym) const {
    for (const Slot& slot : _slots) {
        if (slot.keysym == keysym) {
            return slot.keycode;
        }
    }
    return std::nullopt;
}

xcb_keycode_t SpareKeycodes::map(xkb_keysym_t keysym) {
    // A keycode never mapped, else the one released longest ago (waiting out its SETTLE if need be).
    Slot* chosen = nullptr;
    for (Slot& slot : _slots) {
        if (slot.keysym == XKB_KEY_NoSymbol) {
            chosen = &slot;
            break;
        }
        if (!slot.held && (chosen == nullptr || slot.released_at < chosen->released_at)) {
            chosen = &slot;
        }
    }
    if (chosen == nullptr) {
        throw PlatformError(_slots.empty() ? "cannot type a key that the keyboard map lacks: the map has no free "
                                             "keycode to lend it"
                                           : "cannot type another key that the keyboard map lacks while " +
                                                 std::to_string(_slots.size()) + " such keys are held down");
    }
    if (chosen->keysym != XKB_KEY_NoSymbol) {
        std::this_thread::sleep_until(chosen->released_at + SETTLE);
    }
    set_keysym(*chosen, keysym);
    // Applied before anything that depends on it: the keymap reload and the wait.
    Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(_connection, xcb_get_input_focus(_connection), nullptr));
    if (!sync) {
        throw PlatformError("lost the connection to the X display " + display_name());
    }
    chosen->usable_at = Clock::now() + SETTLE;
    // Not restorable before it has been used: count it as released when it becomes usable.
    chosen->released_at = chosen->usable_at;
    return chosen->keycode;
}

void SpareKeycodes::wait_until_usable(xcb_keycode_t keycode) const {
    for (const Slot& slot : _slots) {
        if (slot.keycode == keycode) {
            std::this_thread::sleep_until(slot.usable_at);
        }
    }
}

void SpareKeycodes::pressed(xcb_keycode_t keycode) {
    if (Slot* slot = slot_of(keycode)) {
        slot->held = true;
    }
}

void SpareKeycodes::released(xcb_keycode_t keycode) {
    if (Slot* slot = slot_of(keycode)) {
        slot->held = false;
        slot->released_at = Clock::now();
    }
}

void SpareKeycodes::restore_settled() {
    const Clock::time_point now = Clock::now();
    for (Slot& slot : _slots) {
        if (slot.keysym != XKB_KEY_NoSymbol && !slot.held && now >= slot.released_at + SETTLE) {
            set_keysym(slot, XKB_KEY_NoSymbol);
        }
    }
}

void SpareKeycodes::restore_all() noexcept {
    if (xcb_connection_has_error(_connection) != 0) {
        return;
    }
    for (Slot& slot : _slots) {
        if (slot.keysym != XKB_KEY_NoSymbol && !slot.held) {
            std::this_thread::sleep_until(slot.released_at + SETTLE);
            set_keysym(slot, XKB_KEY_NoSymbol);
        }
    }
}

void SpareKeycodes::set_keysym(Slot& slot, xkb_keysym_t keysym) {
    // Both columns alike, so Shift makes no difference to what the key types.
    const xcb_keysym_t keysyms[2] = {keysym, keysym};
    xcb_change_keyboard_mapping(_connection, 1, slot.keycode, 2, keysyms);
    slot.keysym = keysym;
}

SpareKeycodes::Slot* SpareKeycodes::slot_of(xcb_keycode_t keycode) {
    for (Slot& slot : _slots) {
        if (slot.keycode == keycode) {
            return &slot;
        }
    }
    return nullptr;
}

} // namespace korvel::platform::x11
