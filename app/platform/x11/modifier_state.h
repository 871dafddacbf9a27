// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The modifiers of a shortcut in the server's modifier state (a key event's state, XKB's base modifiers).

#include <cstdint>

#include "app/platform/shortcut.h"

namespace korvel::platform::x11 {

constexpr std::uint16_t SHIFT_MASK = 0x1;
constexpr std::uint16_t CONTROL_MASK = 0x4;
constexpr std::uint16_t MOD1_ALT_MASK = 0x8;
constexpr std::uint16_t MOD4_SUPER_MASK = 0x40;
// Mod3 and Mod5 (AltGr): held modifiers beyond a shortcut's four. Lock and Mod2 (NumLock) are states, not held
// keys, and count as neither.
constexpr std::uint16_t OTHER_MODIFIERS_MASK = 0x20 | 0x80;

constexpr Modifiers modifiers_of_state(std::uint16_t state) {
    Modifiers held;
    if ((state & SHIFT_MASK) != 0) {
        held.add(Modifier::Shift);
    }
    if ((state & CONTROL_MASK) != 0) {
        held.add(Modifier::Ctrl);
    }
    if ((state & MOD1_ALT_MASK) != 0) {
        held.add(Modifier::Alt);
    }
    if ((state & MOD4_SUPER_MASK) != 0) {
        held.add(Modifier::Super);
    }
    return held;
}

static_assert(modifiers_of_state(0x1 | 0x2 | 0x4 | 0x10 | 0x80) == Modifiers{Modifier::Shift, Modifier::Ctrl});
static_assert(modifiers_of_state(0x8 | 0x40) == Modifiers{Modifier::Alt, Modifier::Super});

} // namespace korvel::platform::x11
