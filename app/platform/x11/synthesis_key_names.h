// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The synthesizer's key vocabulary: the names the player hands over, turned into X keysyms.

#include <optional>
#include <string_view>

#include <xkbcommon/xkbcommon.h>

namespace korvel::platform::x11 {

struct NamedKeysym {
    xkb_keysym_t keysym = XKB_KEY_NoSymbol;
    // Typed instead when the keymap has no key for keysym ("altgr": Mode_switch where there is no
    // ISO_Level3_Shift); NoSymbol when there is no such alternative.
    xkb_keysym_t fallback = XKB_KEY_NoSymbol;
};

// A name of the shared vocabulary (app/platform/named_keys.h: "shift", "pagedown", "f12"; case-sensitive), "<N>" for
// keysym N in decimal, or a single character in UTF-8 ("a", "A", "é"). nullopt for anything else, including control
// characters other than "\n", "\r" and "\t".
std::optional<NamedKeysym> keysym_for_key_name(std::string_view name);

} // namespace korvel::platform::x11
