// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "app/document/compact_macro.h"
#include "app/document/macro_schema.h"

namespace korvel {

// The whole pixel a validated pointer event is played at, before any mapping: its "x" and "y" with a fraction
// rounded half to even. Nothing for a key event, nor for a position beyond 64 bits, which the player refuses
// when it comes to it.
std::optional<std::pair<std::int64_t, std::int64_t>> played_position(const MacroEvent& event);
// The same for the event at index of a validated compact macro, without building its tree.
std::optional<std::pair<std::int64_t, std::int64_t>> played_position(const CompactMacro& macro, std::size_t index);

} // namespace korvel
