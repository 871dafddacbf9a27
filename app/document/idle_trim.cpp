// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/document/idle_trim.h"

#include <string>

namespace korvel {

std::size_t trim_idle(MacroDocument& document, std::int64_t lead_in_ms) {
    MacroDocument& events = document["events"];
    if (events.empty()) {
        return 0;
    }
    // The end first, so that a document of moves alone is known before anything changes.
    std::size_t keep = events.size();
    while (keep > 0 && events[keep - 1]["type"] == "mouse_move") {
        --keep;
    }
    std::size_t dropped = 0;
    if (keep > 0 && keep < events.size()) {
        dropped = events.size() - keep;
        events.erase(events.begin() + static_cast<std::ptrdiff_t>(keep), events.end());
    }

    const std::uint64_t first = events.front()["timestamp_ms"].get<std::uint64_t>();
    const auto lead_in = static_cast<std::uint64_t>(lead_in_ms > 0 ? lead_in_ms : 0);
    if (first > lead_in) {
        const std::uint64_t shift = first - lead_in;
        for (MacroEvent& event : events) {
            // Assigned in place: the member keeps its position among the event's members.
            event["timestamp_ms"] = event["timestamp_ms"].get<std::uint64_t>() - shift;
        }
    }
    if (dropped > 0) {
        document["metadata"]["event_count"] = static_cast<std::int64_t>(events.size());
    }
    return dropped;
}

std::size_t trim_idle(CompactMacro& macro, std::int64_t lead_in_ms) {
    if (macro.size() == 0) {
        return 0;
    }
    const auto is_move = [&macro](std::size_t index) {
        if (const MacroEvent* tree = macro.irregular_event(index)) {
            const auto type = tree->find("type");
            return type != tree->end() && *type == "mouse_move";
        }
        return macro.record(index).kind == CompactKind::mouse_move;
    };
    std::size_t keep = macro.size();
    while (keep > 0 && is_move(keep - 1)) {
        --keep;
    }
    std::size_t dropped = 0;
    if (keep > 0 && keep < macro.size()) {
        dropped = macro.size() - keep;
        macro.truncate(keep);
    }

    const std::uint64_t first = macro.record(0).timestamp_ms;
    const auto lead_in = static_cast<std::uint64_t>(lead_in_ms > 0 ? lead_in_ms : 0);
    if (first > lead_in) {
        const std::uint64_t shift = first - lead_in;
        for (std::size_t index = 0; index < macro.size(); ++index) {
            macro.set_timestamp(index, macro.record(index).timestamp_ms - shift);
        }
    }
    if (dropped > 0) {
        macro.metadata()["event_count"] = static_cast<std::int64_t>(macro.size());
    }
    return dropped;
}

} // namespace korvel
