// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include <QColor>
#include <QString>

#include "app/document/macro_schema.h"

namespace korvel {

// The four kinds the editor tells apart, in the order its views draw and list them: key presses and releases
// are one kind.
enum class EventKind : std::uint8_t { move, click, scroll, key };
inline constexpr int EVENT_KIND_COUNT = 4;

// The kind of a valid event, from its "type".
EventKind event_kind(const MacroEvent& event);
// Whether the event has a pointer position (every kind but keys).
inline bool has_position(EventKind kind) {
    return kind != EventKind::key;
}

// One colour per kind, shared by the timeline's ticks, the list's type column and the path's marks.
QColor event_kind_colour(EventKind kind);
// "moves", "clicks", "scrolls", "keys": for menus and the timeline's lanes.
QString event_kind_plural(EventKind kind);

} // namespace korvel
