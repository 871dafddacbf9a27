// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/event_kind.h"

#include <string>

namespace korvel {

EventKind event_kind(const MacroEvent& event) {
    const std::string& type = event.at("type").get_ref<const std::string&>();
    if (type == "mouse_move") {
        return EventKind::move;
    }
    if (type == "mouse_click") {
        return EventKind::click;
    }
    if (type == "mouse_scroll") {
        return EventKind::scroll;
    }
    return EventKind::key;
}

QColor event_kind_colour(EventKind kind) {
    switch (kind) {
    case EventKind::move:
        return QColor(0x38, 0xbd, 0xf8);
    case EventKind::click:
        return QColor(0x7c, 0xff, 0x6b);
    case EventKind::scroll:
        return QColor(0xc4, 0xb5, 0xfd);
    case EventKind::key:
        break;
    }
    return QColor(0xf5, 0x9e, 0x0b);
}

QString event_kind_plural(EventKind kind) {
    switch (kind) {
    case EventKind::move:
        return QStringLiteral("moves");
    case EventKind::click:
        return QStringLiteral("clicks");
    case EventKind::scroll:
        return QStringLiteral("scrolls");
    case EventKind::key:
        break;
    }
    return QStringLiteral("keys");
}

} // namespace korvel
