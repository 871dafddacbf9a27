// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/base/monitor.h"
#include "app/document/compact_macro.h"
#include "app/document/macro_schema.h"
#include "app/engine/monitor_mapping.h"

namespace korvel {

// What playing a macro that carries its monitor layout will do on this desktop, told before any input: where
// each recorded monitor's events go, how many positions move, and how many would land outside every monitor.
// The window asks with it and korvel-cli prints it.
struct MonitorPreflight {
    MonitorMapping mapping;
    // For each recorded monitor, the events with a position that belong to it.
    std::vector<std::size_t> events_on;
    std::size_t positioned_events = 0;
    // Events whose position is not where it was recorded.
    std::size_t moved_events = 0;
    // Events that would land on no current monitor (positions recorded between monitors, for instance);
    // events of a missing monitor count as going to the primary.
    std::size_t off_monitor_events = 0;

    // The desktop's layout is not the recorded one: the user should see this before playing.
    bool changed() const { return !mapping.is_identity(); }
    // Some events belong to a recorded monitor without a counterpart: playing needs the user's consent to
    // send them to the primary monitor. A missing monitor that none of the events is on changes nothing.
    bool needs_fallback() const;
};

// The preflight of a document on the current layout, or nullopt when the document carries no layout or the
// current one is unknown (empty): such a run plays by the screen size alone. Throws MacroValidationError
// for a malformed layout, as loading would.
std::optional<MonitorPreflight> plan_monitor_preflight(const MacroDocument& document, MonitorLayout current);
std::optional<MonitorPreflight> plan_monitor_preflight(const CompactMacro& macro, MonitorLayout current);

// The preflight as short lines for people, the same in the window and on the command line:
//   Recorded on 2 monitors; this desktop has 1.
//   Monitor 1 (primary, 800x600 at 640,0) -> monitor 1 (primary, 1920x1080 at 0,0): 52 events
//   Monitor 2 (640x480 at 0,0) -> missing: its 14 events would go to the primary monitor
//   66 of 70 events with a position move; none would land outside every monitor.
std::vector<std::string> preflight_lines(const MonitorPreflight& preflight);

} // namespace korvel
