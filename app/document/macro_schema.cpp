// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/document/macro_schema.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/base/message_text.h"
#include "app/base/rounding.h"
#include "app/base/utf8.h"
#include "app/document/json_reader.h"
#include "app/document/json_writer.h"
#include "app/document/monitor_layout.h"
#include "app/document/text_file.h"

namespace korvel {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view ASCII_SPACE = " \t\n\r\f\v";

std::string_view trim_ascii_space(std::string_view text) {
    const auto first = text.find_first_not_of(ASCII_SPACE);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(ASCII_SPACE);
    return text.substr(first, last - first + 1);
}

// How a value appears after "unsupported event type: " and "unsupported mouse button: ": strings bare,
// anything else (a missing member counts as null) as its JSON text; either cut short and with hidden
// characters escaped by message_value. Bytes that are not UTF-8 (only a tree built in memory can hold them)
// become U+FFFD instead of making the JSON text throw.
std::string render_value(const Json* value) {
    if (value == nullptr) {
        return "null";
    }
    if (value->is_string()) {
        return message_value(value->get_ref<const std::string&>());
    }
    return message_value(value->dump(-1, ' ', false, Json::error_handler_t::replace));
}

const Json* find_member(const Json& object, std::string_view name) {
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

template <std::size_t N>
bool is_one_of(const Json* value, const std::array<std::string_view, N>& names) {
    if (value == nullptr || !value->is_string()) {
        return false;
    }
    const auto& text = value->get_ref<const std::string&>();
    return std::find(names.begin(), names.end(), text) != names.end();
}

std::int64_t parse_integer_text(std::string_view original, std::string_view member) {
    std::string_view text = trim_ascii_space(original);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const bool all_digits =
        !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!all_digits) {
        throw ConversionError(std::string(member) + " is not an integer: \"" + message_value(original) + "\"");
    }
    // Parse the magnitude unsigned so that the most negative int64 is reachable.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    if (error != std::errc{} || end != text.data() + text.size() || magnitude > limit) {
        throw ConversionError(std::string(member) + " is out of range: \"" + message_value(original) + "\"");
    }
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

double parse_decimal_text(std::string_view original) {
    std::string_view text = trim_ascii_space(original);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars takes no sign of its own; a second sign ("+-1") must fail, as must hex and empty text.
    double value = 0.0;
    const bool plain = !text.empty() && text.front() != '+' && text.front() != '-';
    const auto [end, error] =
        plain ? std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general)
              : std::from_chars_result{text.data(), std::errc::invalid_argument};
    if (error != std::errc{} || end != text.data() + text.size()) {
        throw ConversionError("timestamp_ms is not a number: \"" + message_value(original) + "\"");
    }
    return negative ? -value : value;
}

// Normalises timestamp_ms: the nearest integer, ties to even. Integers are kept exactly.
Json normalized_timestamp(const Json& value) {
    if (value.is_number_integer()) {
        return value;
    }
    double number;
    if (value.is_number_float()) {
        number = value.get<double>();
    } else if (value.is_boolean()) {
        number = value.get<bool>() ? 1.0 : 0.0;
    } else if (value.is_string()) {
        number = parse_decimal_text(value.get_ref<const std::string&>());
    } else {
        throw ConversionError("timestamp_ms is not a number: " + render_value(&value));
    }
    if (!std::isfinite(number)) {
        throw ConversionError("timestamp_ms is not a finite number: " + value.dump());
    }
    const double rounded = round_half_to_even(number);
    if (!fits_int64(rounded)) {
        throw ConversionError("timestamp_ms is out of range: " + value.dump());
    }
    return static_cast<std::int64_t>(rounded);
}

bool is_negative_integer(const Json& value) {
    // An unsigned value is never negative, however large (read as signed, those past 2^63 would be).
    return value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
}

// A non-negative integer timestamp, signed or unsigned in the tree.
std::uint64_t timestamp_value(const Json& event) {
    return event.find("timestamp_ms")->get<std::uint64_t>();
}

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Removes leading and trailing white space in the Unicode sense (no-break and ideographic spaces too).
std::string_view trim_unicode_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t c;
        const std::size_t length = decode_utf8(text, begin, c);
        if (length == 0 || !is_unicode_space(c)) {
            break;
        }
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        char32_t c;
        const std::size_t length = decode_utf8(text, start, c);
        if (length == 0 || !is_unicode_space(c)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace

void ScreenSize::validate() const {
    if (_width <= 0 || _height <= 0) {
        throw MacroValidationError("screen dimensions must be positive");
    }
}

std::int64_t to_lenient_integer(const Json& value, std::string_view member) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw ConversionError(std::string(member) + " is out of range: " + value.dump());
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number)) {
            throw ConversionError(std::string(member) + " is not a finite number: " + value.dump());
        }
        const double truncated = std::trunc(number);
        if (!fits_int64(truncated)) {
            throw ConversionError(std::string(member) + " is out of range: " + value.dump());
        }
        return static_cast<std::int64_t>(truncated);
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_string()) {
        return parse_integer_text(value.get_ref<const std::string&>(), member);
    }
    throw ConversionError(std::string(member) + " is not an integer: " + render_value(&value));
}

void require_number(const MacroEvent& event, std::string_view member) {
    const Json* value = find_member(event, member);
    if (value == nullptr || !value->is_number()) {
        throw MacroValidationError(std::string(member) + " must be numeric");
    }
}

namespace {

// A number as a macro file writes it: NaN and Infinity as words, doubles with their point or exponent.
std::string number_text(const Json& value) {
    if (!value.is_number_float()) {
        return value.dump();
    }
    std::string text;
    append_json_double(text, value.get<double>());
    return text;
}

void require_finite(const Json& value, std::string_view member) {
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        throw MacroValidationError(std::string(member) + " is not a finite number: " + number_text(value));
    }
}

// x and y reach the synthesizer as 64-bit integers.
void require_position(const MacroEvent& event, std::string_view member) {
    require_number(event, member);
    const Json& value = *find_member(event, member);
    require_finite(value, member);
    const bool fits =
        value.is_number_unsigned()
            ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
            : !value.is_number_float() || fits_int64(round_half_to_even(value.get<double>()));
    if (!fits) {
        throw MacroValidationError(std::string(member) + " is out of range: " + number_text(value));
    }
}

// dx and dy become whole wheel notches, truncated toward zero.
void require_scroll_amount(const MacroEvent& event, std::string_view member) {
    require_number(event, member);
    const Json& value = *find_member(event, member);
    require_finite(value, member);
    if (!(std::abs(std::trunc(value.get<double>())) <= static_cast<double>(MAX_SCROLL_NOTCHES))) {
        throw MacroValidationError(std::string(member) + " is out of range: " + number_text(value) + "; at most " +
                                   std::to_string(MAX_SCROLL_NOTCHES) + " notches either way");
    }
}

} // namespace

std::string clicked_button(const MacroEvent& event) {
    const auto button = event.find("button");
    if (button == event.end()) {
        return "left";
    }
    if (*button == "unknown") {
        if (const auto side = event.find("side_button"); side != event.end() && side->is_string()) {
            return side->get<std::string>();
        }
    }
    return button->get<std::string>();
}

void validate_event(const MacroEvent& event) {
    if (!event.is_object()) {
        throw MacroValidationError("event must be an object");
    }
    const Json* type = find_member(event, "type");
    if (!is_one_of(type, EVENT_TYPES)) {
        throw MacroValidationError("unsupported event type: " + render_value(type));
    }
    const Json* timestamp = find_member(event, "timestamp_ms");
    if (timestamp == nullptr || !timestamp->is_number_integer() || is_negative_integer(*timestamp)) {
        throw MacroValidationError("timestamp_ms must be a non-negative integer");
    }
    const auto& kind = type->get_ref<const std::string&>();
    if (kind == "mouse_move") {
        require_position(event, "x");
        require_position(event, "y");
    } else if (kind == "mouse_click") {
        require_position(event, "x");
        require_position(event, "y");
        const Json* button = find_member(event, "button");
        if (button != nullptr && !is_one_of(button, MOUSE_BUTTONS)) {
            throw MacroValidationError("unsupported mouse button: " + render_value(button));
        }
        const Json* side_button = find_member(event, "side_button");
        if (side_button != nullptr && !is_one_of(side_button, SIDE_BUTTONS)) {
            throw MacroValidationError("unsupported side button: " + render_value(side_button));
        }
        const Json* pressed = find_member(event, "pressed");
        if (pressed == nullptr || !pressed->is_boolean()) {
            throw MacroValidationError("mouse_click pressed must be a boolean");
        }
    } else if (kind == "mouse_scroll") {
        require_position(event, "x");
        require_position(event, "y");
        require_scroll_amount(event, "dx");
        require_scroll_amount(event, "dy");
    } else {
        const Json* key = find_member(event, "key");
        if (key == nullptr || !key->is_string() || key->get_ref<const std::string&>().empty()) {
            throw MacroValidationError("keyboard event key must be a non-empty string");
        }
    }
}

MacroEvent normalize_event(const MacroEvent& event) {
    if (!event.is_object()) {
        throw MacroValidationError("event must be an object");
    }
    if (!event.contains("timestamp_ms")) {
        throw MacroValidationError("event missing timestamp_ms");
    }
    if (!event.contains("type")) {
        throw MacroValidationError("event missing type");
    }
    MacroEvent copy = event;
    Json& timestamp = copy["timestamp_ms"];
    timestamp = normalized_timestamp(timestamp);
    if (is_negative_integer(timestamp)) {
        throw MacroValidationError("event timestamp cannot be negative");
    }
    Json& type = copy["type"];
    if (!type.is_string()) {
        type = type.dump();
    }
    validate_event(copy);
    return copy;
}

void validate_macro(const MacroDocument& document) {
    if (!document.is_object()) {
        throw MacroValidationError("macro must be an object");
    }
    const Json* metadata = find_member(document, "metadata");
    if (metadata == nullptr || !metadata->is_object()) {
        throw MacroValidationError("macro metadata must be an object");
    }
    const Json* events = find_member(document, "events");
    if (events == nullptr || !events->is_array()) {
        throw MacroValidationError("macro events must be a list");
    }
    for (const char* member : {"name", "created_at", "screen_width", "screen_height", "event_count"}) {
        if (!metadata->contains(member)) {
            throw MacroValidationError(std::string("metadata missing ") + member);
        }
    }
    recorded_screen_size(document).validate();
    validate_monitor_layout(*metadata);

    const std::int64_t count = to_lenient_integer(*find_member(*metadata, "event_count"), "event_count");
    if (count < 0 || static_cast<std::uint64_t>(count) != events->size()) {
        throw MacroValidationError("metadata event_count does not match events");
    }

    std::uint64_t previous = 0;
    for (const Json& event : *events) {
        validate_event(event);
        const std::uint64_t timestamp = timestamp_value(event);
        if (timestamp < previous) {
            throw MacroValidationError("events must be sorted by timestamp_ms");
        }
        previous = timestamp;
    }
}

ScreenSize recorded_screen_size(const MacroDocument& document) {
    const MacroDocument& metadata = document.at("metadata");
    return {to_lenient_integer(metadata.at("screen_width"), "screen_width"),
            to_lenient_integer(metadata.at("screen_height"), "screen_height")};
}

MacroDocument create_macro(std::string_view name, std::int64_t screen_width, std::int64_t screen_height,
                           const std::vector<MacroEvent>& events, std::optional<std::string> created_at) {
    Json normalized = Json::array();
    normalized.get_ref<Json::array_t&>().reserve(events.size());
    for (const MacroEvent& event : events) {
        normalized.push_back(normalize_event(event));
    }

    const std::string_view trimmed = trim_unicode_space(name);
    Json metadata = Json::object();
    metadata["name"] = trimmed.empty() ? std::string("Untitled Macro") : std::string(trimmed);
    metadata["created_at"] = created_at && !created_at->empty() ? *created_at : utc_timestamp();
    metadata["screen_width"] = screen_width;
    metadata["screen_height"] = screen_height;
    metadata["event_count"] = normalized.size();
    metadata["schema_version"] = SCHEMA_VERSION;

    MacroDocument document = Json::object();
    document["metadata"] = std::move(metadata);
    document["events"] = std::move(normalized);
    validate_macro(document);
    return document;
}

void save_macro(const std::filesystem::path& path, const MacroDocument& document) {
    validate_macro(document);
    // Written out in pieces so that a large macro's text is never held whole; the target still changes
    // in one step, when the complete file is renamed over it.
    AtomicFileWriter file(path);
    write_json(document, [&file](std::string_view chunk) { file.write(chunk); });
    file.commit();
}

MacroDocument load_macro(const std::filesystem::path& path) {
    MacroDocument document;
    {
        const std::string text = read_utf8_file(path);
        try {
            document = parse_json(text);
        } catch (const JsonParseError& error) {
            throw InvalidJsonError(std::string("invalid JSON: ") + error.what());
        }
    }
    validate_macro(document);
    return document;
}

std::string utc_timestamp() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld+00:00", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()));
    return text;
}

} // namespace korvel
