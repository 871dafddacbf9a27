// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/document/compact_reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/document/json_reader.h"
#include "app/document/text_file.h"

namespace korvel {

namespace {

using Json = nlohmann::ordered_json;

// The shortest text of a canonical event, {"timestamp_ms":0,"type":"key_press","key":"a"}: no list of
// canonical events holds more events than its length in bytes divided by this.
constexpr std::size_t SHORTEST_CANONICAL_EVENT = 47;
// Objects up to this many members find a repeated name by a linear scan, as the general reader does.
constexpr std::size_t LINEAR_SEARCH_LIMIT = 16;

constexpr std::array<bool, 256> WHITE_SPACE = [] {
    std::array<bool, 256> space{};
    space[' '] = space['\t'] = space['\n'] = space['\r'] = true;
    return space;
}();

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The type names with their closing quote, in the order of CompactKind.
constexpr std::array<std::string_view, 5> QUOTED_TYPES = {"mouse_move\"", "mouse_click\"", "mouse_scroll\"",
                                                          "key_press\"", "key_release\""};
constexpr std::array<std::string_view, 4> QUOTED_BUTTONS = {"left\"", "right\"", "middle\"", "unknown\""};
static_assert(QUOTED_TYPES.size() == EVENT_TYPES.size() && QUOTED_BUTTONS.size() == MOUSE_BUTTONS.size());

// Recognises a canonical event in the text: its members in the recorder's order, white space wherever JSON
// allows it, and only values that validation accepts, written as the general reader would read them into a
// canonical tree. Anything else (an escape in a string, 10.0 for x, an extra member, a syntax error) is not
// matched, and the general reader reads that event instead. Each step takes the position to read at and
// returns the position after what it read, or nullptr when the text there is not what a canonical event has.
class EventMatcher {
public:
    explicit EventMatcher(const char* end) : _end(end) {}

    // p is at the event's '{'. Returns the position after its '}'. A key's text is left in key, uninterned.
    const char* match(const char* p, CompactEvent& record, std::string_view& key) const {
        p = member(p + 1, "\"timestamp_ms\"");
        if (p == nullptr || (p = timestamp(p, record)) == nullptr ||
            (p = member_after_comma(p, "\"type\"")) == nullptr || (p = type(p, record.kind)) == nullptr) {
            return nullptr;
        }
        if (record.kind == CompactKind::key_press || record.kind == CompactKind::key_release) {
            if ((p = member_after_comma(p, "\"key\"")) == nullptr || (p = key_text(p, key)) == nullptr) {
                return nullptr;
            }
            return close(p);
        }
        if ((p = member_after_comma(p, "\"x\"")) == nullptr || (p = integer(p, record.x)) == nullptr ||
            (p = member_after_comma(p, "\"y\"")) == nullptr || (p = integer(p, record.y)) == nullptr) {
            return nullptr;
        }
        switch (record.kind) {
        case CompactKind::mouse_click: {
            bool pressed = false;
            if ((p = member_after_comma(p, "\"button\"")) == nullptr || (p = button(p, record.text)) == nullptr ||
                (p = member_after_comma(p, "\"pressed\"")) == nullptr || (p = boolean(p, pressed)) == nullptr) {
                return nullptr;
            }
            record.flags |= pressed ? CompactEvent::PRESSED : 0;
            break;
        }
        case CompactKind::mouse_scroll:
            if ((p = member_after_comma(p, "\"dx\"")) == nullptr || (p = amount(p, record.dx)) == nullptr ||
                (p = member_after_comma(p, "\"dy\"")) == nullptr || (p = amount(p, record.dy)) == nullptr) {
                return nullptr;
            }
            break;
        default:
            break;
        }
        return close(p);
    }

private:
    const char* space(const char* p) const {
        while (p != _end && WHITE_SPACE[static_cast<unsigned char>(*p)]) {
            ++p;
        }
        return p;
    }

    const char* literal(const char* p, std::string_view word) const {
        if (static_cast<std::size_t>(_end - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0) {
            return nullptr;
        }
        return p + word.size();
    }

    // A member name, given with its quotes, and the ':' after it.
    const char* member(const char* p, std::string_view quoted_name) const {
        p = literal(space(p), quoted_name);
        if (p == nullptr) {
            return nullptr;
        }
        p = space(p);
        if (p == _end || *p != ':') {
            return nullptr;
        }
        return space(p + 1);
    }

    const char* member_after_comma(const char* p, std::string_view quoted_name) const {
        p = space(p);
        if (p == _end || *p != ',') {
            return nullptr;
        }
        return member(p + 1, quoted_name);
    }

    const char* close(const char* p) const {
        p = space(p);
        return p != _end && *p == '}' ? p + 1 : nullptr;
    }

    // Digits without a sign or a leading zero, at most 2^64 - 1. What follows is the caller's to check: a
    // point, an exponent or another digit there is no separator, so the event is not matched.
    const char* digits(const char* p, std::uint64_t& value) const {
        if (p == _end || !is_digit(*p)) {
            return nullptr;
        }
        if (*p == '0') {
            value = 0;
            return p + 1;
        }
        std::uint64_t number = 0;
        for (; p != _end && is_digit(*p); ++p) {
            const auto digit = static_cast<std::uint64_t>(*p - '0');
            if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                return nullptr;
            }
            number = number * 10 + digit;
        }
        value = number;
        return p;
    }

    // A timestamp is any whole number of at least 0; the reader makes those above 2^63 - 1 unsigned.
    const char* timestamp(const char* p, CompactEvent& record) const {
        p = digits(p, record.timestamp_ms);
        if (p != nullptr &&
            record.timestamp_ms > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            record.flags |= CompactEvent::UNSIGNED_TIMESTAMP;
        }
        return p;
    }

    // A whole number that the reader keeps as a signed 64-bit integer.
    const char* integer(const char* p, std::int64_t& value) const {
        const bool negative = p != _end && *p == '-';
        std::uint64_t magnitude = 0;
        p = digits(negative ? p + 1 : p, magnitude);
        constexpr auto LIMIT = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (p == nullptr || magnitude > LIMIT + (negative ? 1 : 0)) {
            return nullptr;
        }
        value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
        return p;
    }

    // A number with a fraction or an exponent (the reader makes those doubles), converted as the reader
    // converts it, that validation accepts as a scroll amount.
    const char* amount(const char* p, double& value) const {
        const char* const start = p;
        if (p != _end && *p == '-') {
            ++p;
        }
        if (p == _end || !is_digit(*p)) {
            return nullptr;
        }
        if (*p == '0') {
            ++p;
        } else {
            while (p != _end && is_digit(*p)) {
                ++p;
            }
        }
        bool is_double = false;
        if (p != _end && *p == '.') {
            ++p;
            if (p == _end || !is_digit(*p)) {
                return nullptr;
            }
            while (p != _end && is_digit(*p)) {
                ++p;
            }
            is_double = true;
        }
        if (p != _end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p != _end && (*p == '+' || *p == '-')) {
                ++p;
            }
            if (p == _end || !is_digit(*p)) {
                return nullptr;
            }
            while (p != _end && is_digit(*p)) {
                ++p;
            }
            is_double = true;
        }
        if (!is_double) {
            return nullptr;
        }
        const auto [parsed_end, error] = std::from_chars(start, p, value);
        if (error != std::errc() || parsed_end != p ||
            !(std::abs(std::trunc(value)) <= static_cast<double>(MAX_SCROLL_NOTCHES))) {
            return nullptr;
        }
        return p;
    }

    const char* type(const char* p, CompactKind& kind) const {
        if (p == _end || *p != '"') {
            return nullptr;
        }
        for (std::size_t i = 0; i < QUOTED_TYPES.size(); ++i) {
            if (const char* after = literal(p + 1, QUOTED_TYPES[i])) {
                kind = static_cast<CompactKind>(i);
                return after;
            }
        }
        return nullptr;
    }

    const char* button(const char* p, std::uint32_t& id) const {
        if (p == _end || *p != '"') {
            return nullptr;
        }
        for (std::size_t i = 0; i < QUOTED_BUTTONS.size(); ++i) {
            if (const char* after = literal(p + 1, QUOTED_BUTTONS[i])) {
                id = static_cast<std::uint32_t>(i);
                return after;
            }
        }
        return nullptr;
    }

    const char* boolean(const char* p, bool& value) const {
        if (const char* after = literal(p, "true")) {
            value = true;
            return after;
        }
        value = false;
        return literal(p, "false");
    }

    // A non-empty string without escapes or raw control characters (the general reader takes the others).
    const char* key_text(const char* p, std::string_view& text) const {
        if (p == _end || *p != '"') {
            return nullptr;
        }
        const char* const first = ++p;
        while (p != _end && *p != '"') {
            if (*p == '\\' || static_cast<unsigned char>(*p) < 0x20) {
                return nullptr;
            }
            ++p;
        }
        if (p == _end || p == first) {
            return nullptr;
        }
        text = std::string_view(first, static_cast<std::size_t>(p - first));
        return p + 1;
    }

    const char* const _end;
};

} // namespace

// Walks the document object and its events list itself and hands every other value to the JSON reader.
// Wherever the text departs from a JSON object (a syntax error, or no object at all), read() gives up and
// parse_compact_macro lets parse_json decide: so every error is parse_json's own, found where it finds it.
class CompactBuilder {
public:
    CompactBuilder(std::string_view text, CompactMacro& macro)
        : _values_reader(text), _begin(text.data()), _end(text.data() + text.size()), _matcher(_end), _macro(macro) {}

    // False when the general reader must read the text.
    bool read() {
        const char* p = space(_begin);
        if (p == _end || *p != '{') {
            return false;
        }
        p = space(p + 1);
        if (p != _end && *p == '}') {
            ++p;
        } else {
            for (;;) {
                if (p == _end || *p != '"') {
                    return false;
                }
                JsonValueEnd name = _values_reader.parse_at(offset(p), 1);
                p = space(_begin + name.end);
                if (p == _end || *p != ':') {
                    return false;
                }
                p = space(p + 1);
                std::string& key = name.value.get_ref<std::string&>();
                Json value;
                const bool is_events = key == "events";
                if (is_events) {
                    // A repeated member takes the last value: events read before are dropped.
                    _macro.reset_events();
                    _macro._has_event_list = p != _end && *p == '[';
                }
                if (is_events && _macro._has_event_list) {
                    reserve_events(static_cast<std::size_t>(_end - p));
                    if (!read_events(p)) {
                        return false;
                    }
                    value = Json::array(); // the events' place in the skeleton
                } else {
                    JsonValueEnd member = _values_reader.parse_at(offset(p), 1);
                    value = std::move(member.value);
                    p = _begin + member.end;
                }
                set_member(std::move(key), std::move(value));
                p = space(p);
                if (p != _end && *p == ',') {
                    p = space(p + 1);
                    continue;
                }
                if (p != _end && *p == '}') {
                    ++p;
                    break;
                }
                return false;
            }
        }
        if (space(p) != _end) {
            return false;
        }
        Json skeleton(Json::value_t::object);
        auto& members = static_cast<Json::object_t::Container&>(skeleton.get_ref<Json::object_t&>());
        members.reserve(_names.size());
        for (std::size_t i = 0; i < _names.size(); ++i) {
            members.emplace_back(std::move(_names[i]), std::move(_values[i]));
        }
        _macro._skeleton = std::move(skeleton);
        return true;
    }

private:
    const char* space(const char* p) const {
        while (p != _end && WHITE_SPACE[static_cast<unsigned char>(*p)]) {
            ++p;
        }
        return p;
    }

    std::size_t offset(const char* p) const { return static_cast<std::size_t>(p - _begin); }

    // p is at the list's '['; on success it ends after the ']'.
    bool read_events(const char*& p) {
        p = space(p + 1);
        if (p != _end && *p == ']') {
            ++p;
            return true;
        }
        for (;;) {
            CompactEvent record;
            std::string_view key;
            const char* const after = p != _end && *p == '{' ? _matcher.match(p, record, key) : nullptr;
            if (after != nullptr) {
                if (!key.empty()) {
                    record.text = intern_key(key);
                }
                _macro.add_record(record);
                p = after;
            } else {
                JsonValueEnd event = _values_reader.parse_at(offset(p), 2);
                _macro.add_event(std::move(event.value));
                p = _begin + event.end;
            }
            p = space(p);
            if (p != _end && *p == ',') {
                p = space(p + 1);
                continue;
            }
            if (p != _end && *p == ']') {
                ++p;
                return true;
            }
            return false;
        }
    }

    // Presses and releases of one key follow each other: the last text answers many lookups without a hash.
    std::uint32_t intern_key(std::string_view key) {
        if (_last_key < _macro._texts.size() && _macro._texts[_last_key] == key) {
            return _last_key;
        }
        _last_key = _macro.intern(key);
        return _last_key;
    }

    // Room for the events that the metadata read so far announces, so that the records are allocated once
    // instead of growing by copies, bounded by what the rest of the text can hold.
    void reserve_events(std::size_t remaining_bytes) {
        const std::size_t metadata = find_member("metadata");
        if (metadata == MemberIndex::NOT_FOUND || !_values[metadata].is_object()) {
            return;
        }
        const auto count = _values[metadata].find("event_count");
        if (count == _values[metadata].end() || !count->is_number_integer() || is_negative(*count)) {
            return;
        }
        const std::size_t most = remaining_bytes / SHORTEST_CANONICAL_EVENT + 1;
        const auto announced = count->get<std::uint64_t>();
        _macro.reserve(announced < most ? static_cast<std::size_t>(announced) : most);
    }

    static bool is_negative(const Json& value) { return !value.is_number_unsigned() && value.get<std::int64_t>() < 0; }

    std::size_t find_member(std::string_view name) {
        if (_names.size() <= LINEAR_SEARCH_LIMIT) {
            for (std::size_t i = 0; i < _names.size(); ++i) {
                if (_names[i] == name) {
                    return i;
                }
            }
            return MemberIndex::NOT_FOUND;
        }
        if (!_index.active()) {
            for (std::size_t i = 0; i < _names.size(); ++i) {
                _index.insert(i, _names.data());
            }
        }
        return _index.find(name, _names.data());
    }

    // A repeated name keeps its first place and takes the last value, as in the general reader.
    void set_member(std::string name, Json value) {
        const std::size_t found = find_member(name);
        if (found != MemberIndex::NOT_FOUND) {
            _values[found] = std::move(value);
            return;
        }
        _names.push_back(std::move(name));
        _values.push_back(std::move(value));
        if (_index.active()) {
            _index.insert(_names.size() - 1, _names.data());
        }
    }

    JsonValueReader _values_reader;
    const char* const _begin;
    const char* const _end;
    const EventMatcher _matcher;
    CompactMacro& _macro;
    std::vector<std::string> _names; // the document's members, in order
    std::vector<Json> _values;
    MemberIndex _index; // over _names, once there are many
    std::uint32_t _last_key = std::numeric_limits<std::uint32_t>::max();
};

CompactMacro parse_compact_macro(std::string_view text) {
    {
        CompactMacro macro;
        if (CompactBuilder(text, macro).read()) {
            return macro;
        }
    }
    return CompactMacro::from_document(parse_json(text));
}

CompactMacro read_compact_macro(std::string_view text) {
    CompactMacro macro = parse_compact_macro(text);
    validate_compact_macro(macro);
    return macro;
}

CompactMacro load_compact_macro(const std::filesystem::path& path) {
    return load_compact_macro_bytes(read_file_bytes(path), display_path(path));
}

CompactMacro load_compact_macro_bytes(std::string bytes, std::string_view source) {
    CompactMacro macro;
    {
        const std::string text = checked_utf8(std::move(bytes), source);
        try {
            macro = parse_compact_macro(text);
        } catch (const JsonParseError& error) {
            throw InvalidJsonError(std::string("invalid JSON: ") + error.what());
        }
    }
    validate_compact_macro(macro);
    return macro;
}

} // namespace korvel
