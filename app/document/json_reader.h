// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvel {

// Text that is not one valid JSON value. what() describes the problem in lower case and where it lies,
// for example "expected ':' after an object member name at line 3, column 14".
class JsonParseError : public std::runtime_error {
public:
    JsonParseError(const std::string& description, std::size_t line, std::size_t column);
    std::size_t line() const { return _line; }
    std::size_t column() const { return _column; }

private:
    std::size_t _line;
    std::size_t _column;
};

// Deepest nesting of arrays and objects that parse_json accepts; deeper input is rejected
// with a clear error instead of exhausting the stack.
inline constexpr std::size_t MAX_JSON_DEPTH = 512;

// Parses UTF-8 text holding exactly one JSON value (RFC 8259), with white space around it allowed.
// Beyond the RFC: the bare words NaN, Infinity and -Infinity are numbers; a repeated member name keeps
// the first member's position and takes the last value. A byte order mark, raw control characters in
// strings, text after the value, lone surrogate escapes, integers outside the 64-bit range, numbers too
// large for a double and nesting deeper than MAX_JSON_DEPTH are errors.
// Numbers without fraction and exponent become integers (signed 64-bit; 2^63 to 2^64-1 unsigned); all
// others become doubles (5.0 and 1e3 too), correctly rounded, with underflow going to zero.
// The text must already be valid UTF-8. Lines end at LF, CR LF or a lone CR; columns count characters
// from 1.
nlohmann::ordered_json parse_json(std::string_view text);

// One value of a larger text, and the offset just past it.
struct JsonValueEnd {
    nlohmann::ordered_json value;
    std::size_t end;
};

// For readers that walk a text themselves and hand parts of it here: parses the one value that starts at
// text[offset] (white space before it allowed, none after it read) exactly as parse_json parses it at that
// place when depth arrays and objects enclose it there: the same tree, and the same errors with their line
// and column in the whole text. The text must already be valid UTF-8.
JsonValueEnd parse_json_value_at(std::string_view text, std::size_t offset, std::size_t depth);

// parse_json_value_at for many values of one text, keeping its working memory from one value to the next.
class JsonValueReader {
public:
    explicit JsonValueReader(std::string_view text);
    JsonValueReader(const JsonValueReader&) = delete;
    JsonValueReader& operator=(const JsonValueReader&) = delete;
    ~JsonValueReader();

    JsonValueEnd parse_at(std::size_t offset, std::size_t depth);

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace korvel
