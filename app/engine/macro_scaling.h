// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/base/monitor.h"
#include "app/document/compact_macro.h"

namespace korvel {

// Moves every position of a valid macro from its recorded screen to width x height, where playing with
// scaling on would put it, and records the new size; a monitor layout the macro carries is scaled with it.
// Throws std::invalid_argument for a size of 0 or less.
void scale_to_screen(CompactMacro& macro, std::int64_t width, std::int64_t height);

// Moves every position of a valid macro to where playing it on this layout puts it (see MonitorMapping; a
// macro without a layout counts as one primary monitor of its screen size at 0,0), and records the layout
// and its primary monitor's size as the screen size. Positions of a recorded monitor the layout lacks go
// to its primary monitor; returns how many events that moved so. Throws std::invalid_argument for an
// empty layout or one a file could not hold.
std::size_t scale_to_layout(CompactMacro& macro, const MonitorLayout& layout);

} // namespace korvel
