// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/document/json_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "app/base/utf8.h"
#include "app/document/member_index.h"

namespace korvel {

JsonParseError::JsonParseError(const std::string& description, std::size_t line, std::size_t column)
    : std::runtime_error(description + " at line " + std::to_string(line) + ", column " + std::to_string(column)),
      _line(line), _column(column) {}

namespace {

using Json = nlohmann::ordered_json;
using ObjectMembers = Json::object_t;

constexpr std::size_t NO_SLOT = MemberIndex::NOT_FOUND;
// Objects up to this many members find a repeated name by a linear scan; larger ones build a hash index,
// so that a file with a huge object cannot make the parse quadratic.
constexpr std::size_t LINEAR_SEARCH_LIMIT = 16;

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Bytes that end the plain run of a string: the closing quote, an escape, or a raw control character.
constexpr std::array<bool, 256> STRING_STOPS = [] {
    std::array<bool, 256> stops{};
    for (std::size_t c = 0; c < 0x20; ++c) {
        stops[c] = true;
    }
    stops['"'] = true;
    stops['\\'] = true;
    return stops;
}();

constexpr std::array<bool, 256> WHITE_SPACE = [] {
    std::array<bool, 256> space{};
    space[' '] = space['\t'] = space['\n'] = space['\r'] = true;
    return space;
}();

unsigned char byte_at(const char* p) {
    return static_cast<unsigned char>(*p);
}

std::string hex_code_point(std::uint32_t code_point) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    const int digits = code_point > 0xFFFFF ? 6 : code_point > 0xFFFF ? 5 : 4;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        text += DIGITS[(code_point >> shift) & 0xF];
    }
    return "U+" + text;
}

// The character at p as shown in a message: 'x' when printable ASCII, U+XXXX otherwise.
std::string describe_character(const char* p, const char* end) {
    const unsigned char lead = byte_at(p);
    if (lead >= 0x20 && lead < 0x7F) {
        return std::string("'") + static_cast<char>(lead) + "'";
    }
    if (lead < 0x80) {
        return hex_code_point(lead);
    }
    char32_t code_point = lead;
    decode_utf8(std::string_view(p, static_cast<std::size_t>(end - p)), 0, code_point);
    return hex_code_point(code_point);
}

// An open array or object. Its finished values wait on the parser's value stack (and an object's names
// on the key stack) until the closing bracket, so each container is built once with its exact size.
struct OpenContainer {
    bool is_object = false;
    std::size_t first_value = 0;
    std::size_t first_key = 0;
    std::size_t repeated_member = NO_SLOT; // member whose value the next value replaces
    MemberIndex index;
};

// Iterative parser: nesting is held in _open, never on the call stack.
class Parser {
public:
    explicit Parser(std::string_view text) : _begin(text.data()), _cur(text.data()), _end(text.data() + text.size()) {}

    Json parse() {
        if (_end - _cur >= 3 && std::memcmp(_cur, "\xEF\xBB\xBF", 3) == 0) {
            fail("byte order mark is not allowed", _cur);
        }
        parse_one_value();
        skip_white_space();
        if (_cur != _end) {
            fail("unexpected text after the JSON value", _cur);
        }
        return std::move(_values.back());
    }

    // Parses the value at offset, base_depth containers deep; the buffers of earlier values are reused.
    JsonValueEnd parse_embedded(std::size_t offset, std::size_t base_depth) {
        // A value that failed leaves its partial work behind.
        _values.clear();
        _keys.clear();
        _depth = 0;
        _cur = _begin + offset;
        _base_depth = base_depth;
        parse_one_value();
        JsonValueEnd result{std::move(_values.back()), static_cast<std::size_t>(_cur - _begin)};
        _values.pop_back();
        return result;
    }

private:
    void parse_one_value() {
        for (;;) {
            if (parse_value()) {
                continue; // entered a non-empty container: its first value follows
            }
            if (!finish_values()) {
                break;
            }
        }
    }

    [[noreturn]] void fail(const std::string& description, const char* where) const {
        std::size_t line = 1;
        std::size_t column = 1;
        for (const char* p = _begin; p < where; ++p) {
            if (*p == '\n' || *p == '\r') {
                if (*p == '\r' && p + 1 < where && p[1] == '\n') {
                    ++p;
                }
                ++line;
                column = 1;
            } else if ((byte_at(p) & 0xC0) != 0x80) { // continuation bytes belong to the previous character
                ++column;
            }
        }
        throw JsonParseError(description, line, column);
    }

    [[noreturn]] void fail_unexpected(const char* where) const {
        if (where == _end) {
            fail("unexpected end of text", where);
        }
        fail("unexpected character " + describe_character(where, _end), where);
    }

    void skip_white_space() {
        while (_cur != _end && WHITE_SPACE[byte_at(_cur)]) {
            ++_cur;
        }
    }

    OpenContainer& innermost() { return _open[_depth - 1]; }

    // Parses one value. Returns true when it opened a non-empty container, false when a whole value was stored.
    bool parse_value() {
        skip_white_space();
        if (_cur == _end) {
            fail_unexpected(_cur);
        }
        switch (*_cur) {
        case '{':
            open(true);
            skip_white_space();
            if (_cur != _end && *_cur == '}') {
                ++_cur;
                close();
                return false;
            }
            parse_member_name("expected a member name or '}' in object");
            return true;
        case '[':
            open(false);
            skip_white_space();
            if (_cur != _end && *_cur == ']') {
                ++_cur;
                close();
                return false;
            }
            return true;
        case '"':
            store(parse_string());
            return false;
        case 't':
            parse_word("true");
            store(true);
            return false;
        case 'f':
            parse_word("false");
            store(false);
            return false;
        case 'n':
            parse_word("null");
            store(nullptr);
            return false;
        case 'N':
            parse_word("NaN");
            store(std::numeric_limits<double>::quiet_NaN());
            return false;
        case 'I':
            parse_word("Infinity");
            store(std::numeric_limits<double>::infinity());
            return false;
        default:
            if (*_cur == '-' || is_digit(*_cur)) {
                parse_number();
                return false;
            }
            fail_unexpected(_cur);
        }
    }

    // After a value: handles separators and closing brackets. Returns true when another value is expected,
    // false when the top-level value is complete.
    bool finish_values() {
        while (_depth > 0) {
            skip_white_space();
            OpenContainer& container = innermost();
            const char close_bracket = container.is_object ? '}' : ']';
            if (_cur != _end && *_cur == ',') {
                ++_cur;
                if (container.is_object) {
                    parse_member_name("expected a member name after ',' in object");
                }
                return true;
            }
            if (_cur != _end && *_cur == close_bracket) {
                ++_cur;
                close();
                continue;
            }
            if (_cur == _end) {
                fail_unexpected(_cur);
            }
            fail(container.is_object ? "expected ',' or '}' in object" : "expected ',' or ']' in array", _cur);
        }
        return false;
    }

    void open(bool is_object) {
        if (_base_depth + _depth >= MAX_JSON_DEPTH) {
            fail("nesting deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels", _cur);
        }
        ++_cur;
        if (_open.size() == _depth) {
            _open.emplace_back();
        }
        OpenContainer& container = _open[_depth++];
        container.is_object = is_object;
        container.first_value = _values.size();
        container.first_key = _keys.size();
        container.repeated_member = NO_SLOT;
        container.index.clear();
    }

    void close() {
        OpenContainer& container = innermost();
        const auto first_value = _values.begin() + static_cast<std::ptrdiff_t>(container.first_value);
        Json value(container.is_object ? Json::value_t::object : Json::value_t::array);
        if (container.is_object) {
            // The base vector's own emplace_back: names are unique already, so skip ordered_map's search.
            auto& members = static_cast<ObjectMembers::Container&>(value.get_ref<ObjectMembers&>());
            members.reserve(_keys.size() - container.first_key);
            auto key = _keys.begin() + static_cast<std::ptrdiff_t>(container.first_key);
            for (auto it = first_value; it != _values.end(); ++it, ++key) {
                members.emplace_back(std::move(*key), std::move(*it));
            }
            _keys.resize(container.first_key);
        } else {
            auto& elements = value.get_ref<Json::array_t&>();
            elements.reserve(static_cast<std::size_t>(_values.end() - first_value));
            std::move(first_value, _values.end(), std::back_inserter(elements));
        }
        _values.erase(first_value, _values.end());
        --_depth;
        store(std::move(value));
    }

    // Stores a finished value in the innermost container (or as the result at the top level).
    template <class Value>
    void store(Value&& value) {
        if (_depth > 0) {
            OpenContainer& container = innermost();
            if (container.repeated_member != NO_SLOT) {
                _values[container.first_value + container.repeated_member] = std::forward<Value>(value);
                container.repeated_member = NO_SLOT;
                return;
            }
        }
        _values.emplace_back(std::forward<Value>(value));
    }

    // Reads `"name" :` inside the innermost object and notes whether the name repeats an earlier member.
    void parse_member_name(const char* missing_name_message) {
        skip_white_space();
        if (_cur == _end) {
            fail_unexpected(_cur);
        }
        if (*_cur != '"') {
            fail(missing_name_message, _cur);
        }
        std::string name = parse_string();
        OpenContainer& container = innermost();
        const std::size_t member = find_member(container, name);
        if (member != NO_SLOT) {
            container.repeated_member = member; // the new value replaces the old one in its place
        } else {
            _keys.push_back(std::move(name));
            if (container.index.active()) {
                container.index.insert(_keys.size() - 1 - container.first_key, _keys.data() + container.first_key);
            }
        }
        skip_white_space();
        if (_cur == _end || *_cur != ':') {
            fail("expected ':' after an object member name", _cur);
        }
        ++_cur;
    }

    std::size_t find_member(OpenContainer& container, std::string_view name) {
        const std::string* const names = _keys.data() + container.first_key;
        const std::size_t count = _keys.size() - container.first_key;
        if (count <= LINEAR_SEARCH_LIMIT) {
            for (std::size_t member = 0; member < count; ++member) {
                if (names[member] == name) {
                    return member;
                }
            }
            return NO_SLOT;
        }
        if (!container.index.active()) {
            for (std::size_t member = 0; member < count; ++member) {
                container.index.insert(member, names);
            }
        }
        return container.index.find(name, names);
    }

    void parse_word(std::string_view word) {
        if (static_cast<std::size_t>(_end - _cur) < word.size() || std::string_view(_cur, word.size()) != word) {
            fail("invalid literal", _cur);
        }
        _cur += word.size();
    }

    std::string parse_string() {
        const char* const opening_quote = _cur++;
        const char* run = _cur;
        std::string text;
        for (;;) {
            while (_cur != _end && !STRING_STOPS[byte_at(_cur)]) {
                ++_cur;
            }
            if (_cur == _end) {
                fail("unterminated string", opening_quote);
            }
            text.append(run, _cur);
            const char c = *_cur;
            if (c == '"') {
                ++_cur;
                return text;
            }
            if (c != '\\') {
                fail("raw control character " + hex_code_point(byte_at(_cur)) + " in string", _cur);
            }
            parse_escape(text, opening_quote);
            run = _cur;
        }
    }

    void parse_escape(std::string& text, const char* opening_quote) {
        const char* const backslash = _cur++;
        if (_cur == _end) {
            fail("unterminated string", opening_quote);
        }
        switch (*_cur++) {
        case '"':
            text += '"';
            break;
        case '\\':
            text += '\\';
            break;
        case '/':
            text += '/';
            break;
        case 'b':
            text += '\b';
            break;
        case 'f':
            text += '\f';
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        case 'u': {
            std::uint32_t code_point = parse_hex4(backslash, opening_quote);
            if (code_point >= 0xD800 && code_point <= 0xDBFF) {
                std::uint32_t low = 0;
                if (_end - _cur >= 2 && _cur[0] == '\\' && _cur[1] == 'u') {
                    const char* const low_backslash = _cur;
                    _cur += 2;
                    low = parse_hex4(low_backslash, opening_quote);
                }
                if (low < 0xDC00 || low > 0xDFFF) {
                    fail("lone surrogate " + hex_code_point(code_point) + " in string", backslash);
                }
                code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
            } else if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
                fail("lone surrogate " + hex_code_point(code_point) + " in string", backslash);
            }
            append_utf8(text, code_point);
            break;
        }
        default:
            fail("invalid escape " + describe_character(_cur - 1, _end) + " after '\\' in string", backslash);
        }
    }

    std::uint32_t parse_hex4(const char* backslash, const char* opening_quote) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i, ++_cur) {
            if (_cur == _end) {
                fail("unterminated string", opening_quote);
            }
            const char c = *_cur;
            std::uint32_t digit = 0;
            if (is_digit(c)) {
                digit = static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                fail("expected four hexadecimal digits after '\\u' in string", backslash);
            }
            value = (value << 4) | digit;
        }
        return value;
    }

    void expect_digit(const char* message) const {
        if (_cur == _end || !is_digit(*_cur)) {
            fail(message, _cur);
        }
    }

    void parse_number() {
        const char* const start = _cur;
        const bool negative = *_cur == '-';
        if (negative) {
            ++_cur;
            if (_cur != _end && *_cur == 'I') {
                parse_word("Infinity");
                store(-std::numeric_limits<double>::infinity());
                return;
            }
            expect_digit("expected a digit after '-'");
        }
        constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t magnitude = 0;
        bool too_large = false;
        if (*_cur == '0') {
            ++_cur;
            if (_cur != _end && is_digit(*_cur)) {
                fail("leading zeros are not allowed", start);
            }
        } else {
            for (; _cur != _end && is_digit(*_cur); ++_cur) {
                const auto digit = static_cast<std::uint64_t>(*_cur - '0');
                too_large = too_large || magnitude > (MAX - digit) / 10;
                magnitude = magnitude * 10 + digit;
            }
        }
        bool is_integer = true;
        if (_cur != _end && *_cur == '.') {
            ++_cur;
            expect_digit("expected a digit after the decimal point");
            while (_cur != _end && is_digit(*_cur)) {
                ++_cur;
            }
            is_integer = false;
        }
        if (_cur != _end && (*_cur == 'e' || *_cur == 'E')) {
            ++_cur;
            if (_cur != _end && (*_cur == '+' || *_cur == '-')) {
                ++_cur;
            }
            expect_digit("expected a digit in the exponent");
            while (_cur != _end && is_digit(*_cur)) {
                ++_cur;
            }
            is_integer = false;
        }
        if (is_integer) {
            store_integer(negative, magnitude, too_large, start);
        } else {
            store(parse_double(start, _cur));
        }
    }

    void store_integer(bool negative, std::uint64_t magnitude, bool too_large, const char* start) {
        constexpr auto INT64_LIMIT = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (too_large || (negative && magnitude > INT64_LIMIT + 1)) {
            fail("integer out of range", start);
        }
        if (negative) {
            // -2^63 has no positive int64 counterpart: negate in unsigned arithmetic.
            store(static_cast<std::int64_t>(0 - magnitude));
        } else if (magnitude <= INT64_LIMIT) {
            store(static_cast<std::int64_t>(magnitude));
        } else {
            store(magnitude);
        }
    }

    // Converts a validated fractional number. Values too small for a double round to zero; values too
    // large are an error.
    double parse_double(const char* start, const char* end) const {
        double value = 0.0;
        const auto [ptr, error] = std::from_chars(start, end, value);
        if (error == std::errc()) {
            return value;
        }
        if (decimal_order(start, end) < 0) {
            return *start == '-' ? -0.0 : 0.0;
        }
        fail("number out of range", start);
    }

    // The power of ten of the first significant digit of a validated non-zero number (1.5e3 gives 3).
    static long long decimal_order(const char* p, const char* end) {
        if (*p == '-') {
            ++p;
        }
        long long order = -1;
        bool seen_significant = false;
        bool after_point = false;
        for (; p != end && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                after_point = true;
            } else if (!seen_significant && *p == '0') {
                order -= after_point ? 1 : 0;
            } else {
                seen_significant = true;
                order += after_point ? 0 : 1;
            }
        }
        if (p == end) {
            return order;
        }
        ++p;
        const bool negative_exponent = *p == '-';
        if (*p == '+' || *p == '-') {
            ++p;
        }
        long long exponent = 0;
        constexpr long long SATURATION = 1'000'000'000'000LL;
        for (; p != end; ++p) {
            exponent = std::min(SATURATION, exponent * 10 + (*p - '0'));
        }
        return order + (negative_exponent ? -exponent : exponent);
    }

    const char* const _begin;
    const char* _cur;
    const char* const _end;
    std::vector<Json> _values;        // finished values of the open containers, innermost last
    std::vector<std::string> _keys;   // member names of the open objects, innermost last
    std::vector<OpenContainer> _open; // kept when containers close, so their index memory is reused
    std::size_t _depth = 0;           // number of open containers in _open
    std::size_t _base_depth = 0;      // containers around the text's value that another reader has open
};

} // namespace

Json parse_json(std::string_view text) {
    return Parser(text).parse();
}

struct JsonValueReader::State {
    explicit State(std::string_view text) : parser(text) {}
    Parser parser;
};

JsonValueReader::JsonValueReader(std::string_view text) : _state(std::make_unique<State>(text)) {}

JsonValueReader::~JsonValueReader() = default;

JsonValueEnd JsonValueReader::parse_at(std::size_t offset, std::size_t depth) {
    return _state->parser.parse_embedded(offset, depth);
}

JsonValueEnd parse_json_value_at(std::string_view text, std::size_t offset, std::size_t depth) {
    return JsonValueReader(text).parse_at(offset, depth);
}

} // namespace korvel
