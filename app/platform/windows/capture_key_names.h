// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The names that key texts give to keys without a character. These texts reach macro files and match the X11
// backend's names for the same keys, so a macro recorded on one system replays on the other: never rename.
// Pure tables: no Windows call, so they are tested on any system.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace korvel::platform::windows {

struct NamedVirtualKey {
    std::uint8_t vk;
    std::string_view text;
};

// "Key.shift", "Key.enter", "Key.f8" ... for a named virtual key; nothing for keys that stand for characters.
// Right Alt is "Key.alt_gr" under a layout where it acts as AltGr, else "Key.alt_r".
std::optional<std::string_view> captured_key_name(std::uint8_t vk, bool altgr_layout);

// Every row of the table (the function keys included), for tests.
std::span<const NamedVirtualKey> named_virtual_keys();

} // namespace korvel::platform::windows
