// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engine/monitor_preflight.h"

#include <utility>

#include "app/document/monitor_layout.h"
#include "app/engine/event_position.h"

namespace korvel {

namespace {

std::string describe(const Monitor& monitor) {
    std::string text = "(";
    if (monitor.primary) {
        text += "primary, ";
    }
    text += std::to_string(monitor.width) + "x" + std::to_string(monitor.height) + " at " + std::to_string(monitor.x) +
            "," + std::to_string(monitor.y);
    if (monitor.scale != 1.0) {
        text += ", " + std::to_string(static_cast<long long>(monitor.scale * 100.0 + 0.5)) + " %";
    }
    return text + ")";
}

std::string count_of(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string monitors_count(std::size_t count) {
    return count_of(count, "monitor", "monitors");
}

} // namespace

bool MonitorPreflight::needs_fallback() const {
    for (const std::size_t i : mapping.missing()) {
        if (events_on[i] > 0) {
            return true;
        }
    }
    return false;
}

std::optional<MonitorPreflight> plan_monitor_preflight(const MacroDocument& document, MonitorLayout current) {
    return plan_monitor_preflight(CompactMacro::from_document(document), std::move(current));
}

std::optional<MonitorPreflight> plan_monitor_preflight(const CompactMacro& macro, MonitorLayout current) {
    std::optional<MonitorLayout> recorded = recorded_monitor_layout(macro.skeleton());
    if (!recorded || current.empty()) {
        return std::nullopt;
    }
    const std::size_t recorded_count = recorded->size();
    MonitorPreflight preflight{MonitorMapping(std::move(*recorded), std::move(current)),
                               std::vector<std::size_t>(recorded_count, 0)};
    const MonitorMapping& mapping = preflight.mapping;
    for (std::size_t index = 0; index < macro.size(); ++index) {
        const auto position = played_position(macro, index);
        if (!position) {
            continue;
        }
        const auto [px, py] = *position;
        ++preflight.positioned_events;
        ++preflight.events_on[mapping.recorded_monitor_of(px, py)];
        const auto [mx, my] = mapping.map(px, py);
        if (mx != px || my != py) {
            ++preflight.moved_events;
        }
        if (!mapping.on_a_monitor(mx, my)) {
            ++preflight.off_monitor_events;
        }
    }
    return preflight;
}

std::vector<std::string> preflight_lines(const MonitorPreflight& preflight) {
    const MonitorMapping& mapping = preflight.mapping;
    std::vector<std::string> lines;
    if (!preflight.changed()) {
        lines.push_back("The monitors are the same as when recorded (" + monitors_count(mapping.recorded().size()) +
                        ").");
        return lines;
    }
    lines.push_back("Recorded on " + monitors_count(mapping.recorded().size()) + "; this desktop has " +
                    std::to_string(mapping.current().size()) + ".");
    for (std::size_t i = 0; i < mapping.recorded().size(); ++i) {
        std::string line = "Monitor " + std::to_string(i + 1) + " " + describe(mapping.recorded()[i]) + " -> ";
        const std::size_t events = preflight.events_on[i];
        if (const std::optional<std::size_t> counterpart = mapping.counterparts()[i]) {
            line += "monitor " + std::to_string(*counterpart + 1) + " " + describe(mapping.current()[*counterpart]) +
                    ": " + count_of(events, "event", "events");
        } else if (events == 0) {
            line += "missing: no event of the macro is on it";
        } else {
            line += "missing: " + std::string(events == 1 ? "its event" : "its " + std::to_string(events) + " events") +
                    " would go to the primary monitor";
        }
        lines.push_back(std::move(line));
    }
    const std::size_t off = preflight.off_monitor_events;
    lines.push_back(std::to_string(preflight.moved_events) + " of " +
                    count_of(preflight.positioned_events, "event", "events") + " with a position " +
                    (preflight.moved_events == 1 ? "moves" : "move") + "; " +
                    (off == 0 ? std::string("none") : std::to_string(off)) + " would land outside every monitor.");
    return lines;
}

} // namespace korvel
