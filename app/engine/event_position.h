// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "app/document/macro_schema.h"

namespace korvel {

// The whole pixel a validated pointer event is played at, before any mapping: its "x" and "y" with a fraction
// rounded half to even. Nothing for a key event, nor for a position beyond 64 bits, which the player refuses
// when it comes to it.
std::optional<std::pair<std::int64_t, std::int64_t>> played_position(const MacroEvent& event);

} // namespace korvel
