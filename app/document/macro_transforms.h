// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/document/compact_macro.h"

namespace korvel {

// Transforms of a valid macro, for scripts: each leaves the macro valid, keeps every member Korvel does not
// know (of the document and of each event kept), and brings "event_count" up to date when the count changes.
// Options that make no sense are refused with std::invalid_argument before anything changes.

// Drops pointer moves that come sooner than min_ms after the last move kept, or lie closer than min_pixels to
// it on both axes. The first move stays, and so does every move just before a click or a scroll, so the
// pointer still comes to each click the way it did. Returns how many moves were dropped.
std::size_t thin_moves(CompactMacro& macro, std::int64_t min_pixels, std::int64_t min_ms);

struct RetimeOptions {
    // Every timestamp times this, rounded half to even (0.5 plays twice as fast at 1x).
    std::optional<double> factor = std::nullopt;
    // Every gap between consecutive events this long, the first event where it was (after factor).
    std::optional<std::uint64_t> fixed_gap_ms = std::nullopt;
    // Gaps longer than this are shortened to it (after factor; fixed_gap_ms, when given, decides instead).
    std::optional<std::uint64_t> max_gap_ms = std::nullopt;
};
void retime(CompactMacro& macro, const RetimeOptions& options);

// Keeps the events from from_ms to to_ms (both included), moved back by from_ms. The cut leaves nothing
// pressed: a release kept without its press is dropped, and every press kept without its release gets one,
// newest first, at the last kept event's moment (a button released where it was pressed). Throws
// std::invalid_argument when from_ms is after to_ms.
void cut(CompactMacro& macro, std::uint64_t from_ms, std::uint64_t to_ms);

// Appends next's events after macro's, the first of them gap_ms after macro's last event, each keeping its
// distance from next's first event; macro's document stays. Throws std::invalid_argument when the two were
// recorded on different screens (their sizes or monitor layouts differ): one must be scaled first.
void merge(CompactMacro& macro, const CompactMacro& next, std::uint64_t gap_ms);

// What a macro holds, for people and scripts.
struct MacroSummary {
    // Events by type, in EVENT_TYPES order.
    std::vector<std::size_t> counts;
    std::size_t events = 0;
    // The last event's timestamp: how long the macro plays at 1x.
    std::uint64_t duration_ms = 0;
    std::int64_t screen_width = 0;
    std::int64_t screen_height = 0;
    // The recorded monitors' count, 0 when the macro carries no layout.
    std::size_t monitors = 0;
    // Each key text pressed or released, with how many of its events there are; the same for buttons.
    std::map<std::string, std::size_t> keys;
    std::map<std::string, std::size_t> buttons;
};
MacroSummary summarize(const CompactMacro& macro);

} // namespace korvel
