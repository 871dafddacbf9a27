// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engine/playback_speed.h"

#include <charconv>
#include <cmath>

namespace korvel {

std::optional<double> parse_speed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    if (!text.empty() && (text.back() == 'x' || text.back() == 'X')) {
        text.remove_suffix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value < MIN_SPEED || value > MAX_SPEED) {
        return std::nullopt;
    }
    return value;
}

} // namespace korvel
