// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The monitors of an X display from RandR, shared by the synthesizer and the platform's own query.

#include <cstdint>
#include <utility>

#include <xcb/xcb.h>

#include "app/base/monitor.h"

namespace korvel::platform::x11 {

// Whether the server answers RandR 1.5 monitor queries.
bool randr_has_monitors(xcb_connection_t* connection);

// The display's monitors in root-window pixels with their primary flag; one monitor of the root window's
// size when the server lists none (no RandR 1.5). Throws PlatformError when the connection is lost.
MonitorLayout query_monitors(xcb_connection_t* connection, xcb_window_t root, bool has_monitors);

// The primary monitor's size (the first listed when none is marked), or the root window's.
std::pair<std::int64_t, std::int64_t> query_primary_size(xcb_connection_t* connection, xcb_window_t root,
                                                         bool has_monitors);

} // namespace korvel::platform::x11
