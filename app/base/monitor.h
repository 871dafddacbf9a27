// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace korvel {

// One monitor of the desktop, in the global physical-pixel space that recorded positions use: the origin
// may be negative (a monitor left of or above the primary). scale is the monitor's scale factor (1.0 for
// 100 %, 1.5 for 150 %); it does not change the physical pixels a position names.
struct Monitor {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    double scale = 1.0;
    bool primary = false;

    bool contains(std::int64_t px, std::int64_t py) const {
        return px >= x && py >= y && px - x < width && py - y < height;
    }
    bool operator==(const Monitor&) const = default;
};

// The monitors of a desktop, in the order the system lists them.
using MonitorLayout = std::vector<Monitor>;

} // namespace korvel
