// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>

namespace korvel {

// The nearest whole number, an exact half going to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
inline double round_half_to_even(double value) {
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0)) {
        return lower + 1.0;
    }
    return lower;
}

// Whether a whole double converts to a 64-bit integer without wrapping around: [-2^63, 2^63).
inline bool fits_int64(double value) {
    return value >= -9223372036854775808.0 && value < 9223372036854775808.0;
}

} // namespace korvel
