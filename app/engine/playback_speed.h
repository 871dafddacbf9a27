// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

namespace korvel {

// The speeds a playback may run at, from a tenth of the recorded pace to twenty times it.
inline constexpr double MIN_SPEED = 0.1;
inline constexpr double MAX_SPEED = 20.0;

// A speed as people write it: "2", "2x", "0.75X", " 3.5x "; nothing unless it is a finite number within
// [MIN_SPEED, MAX_SPEED]. The same reading for the window's speed box and korvel-cli's --speed.
std::optional<double> parse_speed(std::string_view text);

} // namespace korvel
