// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "app/document/compact_macro.h"
#include "app/document/macro_schema.h"

namespace korvel {

// The lead-in a trimmed recording starts with: enough for the first event not to race whatever started it.
inline constexpr std::int64_t TRIM_LEAD_IN_MS = 250;

// Trims the idle time at both ends of a valid document, in place. The start: every timestamp moves back
// by one constant, so that the first event comes lead_in_ms after the start (a document that starts
// sooner keeps its times). The end: the pointer moves after the last event that does something (a click,
// a scroll or a key) are dropped; a document of moves alone keeps them all. Order, gaps and every member
// stay as they were, and "event_count" follows. Returns how many events were dropped.
std::size_t trim_idle(MacroDocument& document, std::int64_t lead_in_ms = TRIM_LEAD_IN_MS);
// The same for a valid compact macro, to the same result.
std::size_t trim_idle(CompactMacro& macro, std::int64_t lead_in_ms = TRIM_LEAD_IN_MS);

} // namespace korvel
