// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "app/base/monitor.h"
#include "app/document/macro_schema.h"

namespace korvel {

// The optional "monitors" member of a document's "metadata": the layout the macro was recorded on, as a list
// of {"x", "y", "width", "height", "scale", "primary"} objects. Readers that do not know it keep it as an
// unknown member; files without it play as they always did.
inline constexpr std::string_view MONITORS_MEMBER = "monitors";

// The layout a document carries, or nullopt when it has none. Throws MacroValidationError when the member is
// there but malformed: not a non-empty list, a monitor that is not an object, a coordinate that is not a
// whole number within 32 bits, a side of 0 or less, a scale that is not a positive finite number, a primary
// flag that is not a boolean, or more than one primary monitor. Members of a monitor it does not know are
// allowed and kept.
std::optional<MonitorLayout> recorded_monitor_layout(const MacroDocument& document);

// Checks the member where present (the rules above); validate_macro calls it.
void validate_monitor_layout(const MacroDocument& metadata);

// Sets the member, last in "metadata" when new, in place when present.
void set_monitor_layout(MacroDocument& document, const MonitorLayout& layout);

} // namespace korvel
