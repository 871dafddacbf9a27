// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/document/errors.h"

namespace korvel {

// The in-memory macro: an ordered JSON tree, so members this program does not know keep their places.
using MacroDocument = nlohmann::ordered_json;
// One entry of a document's "events".
using MacroEvent = nlohmann::ordered_json;

// These values reach macro files: never rename, only add.
inline constexpr std::int64_t SCHEMA_VERSION = 1;
inline constexpr std::array<std::string_view, 5> EVENT_TYPES = {"mouse_move", "mouse_click", "mouse_scroll",
                                                                "key_press", "key_release"};
inline constexpr std::array<std::string_view, 4> MOUSE_BUTTONS = {"left", "right", "middle", "unknown"};
// A mouse_click's optional "side_button", beside "button": "unknown" (which older readers accept): the thumb
// buttons, X buttons 8 and 9 and Windows' XBUTTON1 and XBUTTON2.
inline constexpr std::array<std::string_view, 2> SIDE_BUTTONS = {"back", "forward"};
// The most wheel notches one scroll event may ask for either way: the synthesizers refuse more in one request.
inline constexpr std::int64_t MAX_SCROLL_NOTCHES = 10000;

class ScreenSize {
public:
    ScreenSize(std::int64_t width, std::int64_t height) : _width(width), _height(height) {}
    std::int64_t width() const { return _width; }
    std::int64_t height() const { return _height; }
    // Throws MacroValidationError("screen dimensions must be positive") when either side is 0 or less.
    void validate() const;

private:
    std::int64_t _width;
    std::int64_t _height;
};

// Lenient integer conversion used for the metadata sizes and count: integers stay, doubles truncate
// toward zero, booleans give 0 or 1, strings holding a decimal integer (sign and surrounding white space
// allowed) are parsed. Anything else throws ConversionError.
std::int64_t to_lenient_integer(const nlohmann::ordered_json& value, std::string_view member);

// The screen size in a document's metadata, read with to_lenient_integer. Throws what at() and the
// conversion throw when a member is missing or unreadable; a validated document has both.
ScreenSize recorded_screen_size(const MacroDocument& document);

// Builds a new, validated document from recorded events. The events are copied and normalised;
// an empty or all-blank name becomes "Untitled Macro"; a missing or empty created_at takes utc_timestamp().
MacroDocument create_macro(std::string_view name, std::int64_t screen_width, std::int64_t screen_height,
                           const std::vector<MacroEvent>& events, std::optional<std::string> created_at = std::nullopt);

// Returns a normalised, validated copy: timestamp_ms rounded half to even to an integer, type as a string.
MacroEvent normalize_event(const MacroEvent& event);

// The rules for numbers are those of playback, so that what validates plays: a position is a whole number
// within 64 bits or a finite number that rounds half to even into that range; a scroll amount is finite and
// truncates to at most MAX_SCROLL_NOTCHES either way; timestamps are any non-negative integer (one beyond the
// clock's range waits until stopped).
void validate_event(const MacroEvent& event);
// The button a valid mouse_click presses: its "button", "left" when it names none, and for one recorded as
// "unknown" its "side_button" ("back", "forward") when it has one; "unknown" when nothing tells.
std::string clicked_button(const MacroEvent& event);
void require_number(const MacroEvent& event, std::string_view member);
void validate_macro(const MacroDocument& document);

// Validates, then replaces the file at path with the document's text in one step: a failed save leaves
// the previous file as it was. A symbolic link stays a link; an existing file keeps its permissions and a new
// one is its owner's alone. The refusals and the in-place fallback are those of AtomicFileWriter.
void save_macro(const std::filesystem::path& path, const MacroDocument& document);
// Reads, parses and validates a macro file. Returns the tree exactly as the file holds it.
MacroDocument load_macro(const std::filesystem::path& path);

// Current UTC time as "YYYY-MM-DDTHH:MM:SS+00:00", the fraction of a second dropped.
std::string utc_timestamp();

} // namespace korvel
