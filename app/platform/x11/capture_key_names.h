// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The names that key texts give to keys without a character. These texts reach macro files: never rename.

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvel::platform::x11 {

// "Key.shift", "Key.enter", "Key.f8" ... for a named keysym; nothing for keysyms that stand for characters.
std::optional<std::string_view> captured_key_name(std::uint32_t keysym);

// The keypad's keysyms, whose name or character depends on NumLock rather than on the key's first level.
bool is_keypad(std::uint32_t keysym);

} // namespace korvel::platform::x11
