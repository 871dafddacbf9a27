// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/document/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "app/base/utf8.h"
#include "app/document/errors.h"

namespace korvel {

namespace {

using Json = nlohmann::ordered_json;

// Exponent notation below 1e-4 and from 1e16 upwards, as Python's repr of a float does.
constexpr int SMALLEST_FIXED_EXPONENT = -4;
constexpr int LARGEST_FIXED_EXPONENT = 15;

// Printable ASCII that a string holds as it is: everything from U+0020 to U+007E but '"' and '\'.
constexpr std::array<bool, 256> PLAIN_BYTES = [] {
    std::array<bool, 256> plain{};
    for (std::size_t c = 0x20; c < 0x7F; ++c) {
        plain[c] = true;
    }
    plain['"'] = false;
    plain['\\'] = false;
    return plain;
}();

template <class Number>
void append_number(std::string& out, Number value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

void append_u_escape(std::string& out, std::uint32_t unit) {
    static constexpr char HEX[] = "0123456789abcdef";
    const char escape[] = {'\\',           'u', HEX[(unit >> 12) & 0xF], HEX[(unit >> 8) & 0xF], HEX[(unit >> 4) & 0xF],
                           HEX[unit & 0xF]};
    out.append(escape, sizeof escape);
}

[[noreturn]] void throw_invalid_utf8(std::string_view text, std::size_t offset) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(text[offset]);
    throw JsonEncodingError(std::string("string is not valid UTF-8: byte 0x") + HEX[byte >> 4] + HEX[byte & 0xF] +
                            " at offset " + std::to_string(offset));
}

void append_string(std::string& out, std::string_view text) {
    out += '"';
    std::size_t plain_start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (PLAIN_BYTES[byte]) {
            ++i;
            continue;
        }
        out.append(text.data() + plain_start, i - plain_start);
        switch (byte) {
        case '"':
            out += "\\\"";
            ++i;
            break;
        case '\\':
            out += "\\\\";
            ++i;
            break;
        case '\n':
            out += "\\n";
            ++i;
            break;
        case '\r':
            out += "\\r";
            ++i;
            break;
        case '\t':
            out += "\\t";
            ++i;
            break;
        case '\b':
            out += "\\b";
            ++i;
            break;
        case '\f':
            out += "\\f";
            ++i;
            break;
        default:
            if (byte < 0x80) {
                append_u_escape(out, byte);
                ++i;
            } else {
                char32_t code_point;
                const std::size_t length = decode_utf8(text, i, code_point);
                if (length == 0) {
                    throw_invalid_utf8(text, i);
                }
                i += length;
                if (code_point > 0xFFFF) {
                    const std::uint32_t offset = code_point - 0x10000;
                    append_u_escape(out, 0xD800 + (offset >> 10));
                    append_u_escape(out, 0xDC00 + (offset & 0x3FF));
                } else {
                    append_u_escape(out, code_point);
                }
            }
        }
        plain_start = i;
    }
    out.append(text.data() + plain_start, text.size() - plain_start);
    out += '"';
}

class Writer {
public:
    Writer(std::string& out, std::string_view line_terminator, const JsonChunkSink* sink = nullptr)
        : _out(out), _line_terminator(line_terminator), _sink(sink) {}

    // Hands the text written so far to the sink once it has grown past a chunk.
    void flush(bool force) {
        if (_sink != nullptr && (force || _out.size() >= JSON_CHUNK_BYTES)) {
            (*_sink)(_out);
            _out.clear();
        }
    }

    void write(const Json& value, std::size_t depth) {
        switch (value.type()) {
        case Json::value_t::object:
            write_object(value.get_ref<const Json::object_t&>(), depth);
            break;
        case Json::value_t::array:
            write_array(value.get_ref<const Json::array_t&>(), depth);
            break;
        case Json::value_t::string:
            append_string(_out, value.get_ref<const Json::string_t&>());
            break;
        case Json::value_t::boolean:
            _out += value.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::null:
            _out += "null";
            break;
        case Json::value_t::number_integer:
            append_number(_out, value.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned:
            append_number(_out, value.get<std::uint64_t>());
            break;
        case Json::value_t::number_float:
            append_json_double(_out, value.get<double>());
            break;
        case Json::value_t::binary:
        case Json::value_t::discarded:
            throw JsonEncodingError("a binary or discarded value has no JSON text");
        }
    }

private:
    void start_line(std::size_t depth) {
        _out += _line_terminator;
        _out.append(2 * depth, ' ');
    }

    void write_object(const Json::object_t& members, std::size_t depth) {
        if (members.empty()) {
            _out += "{}";
            return;
        }
        _out += '{';
        bool first = true;
        for (const auto& [name, member_value] : members) {
            if (!first) {
                _out += ',';
            }
            first = false;
            start_line(depth + 1);
            append_string(_out, name);
            _out += ": ";
            write(member_value, depth + 1);
        }
        start_line(depth);
        _out += '}';
    }

    void write_array(const Json::array_t& elements, std::size_t depth) {
        if (elements.empty()) {
            _out += "[]";
            return;
        }
        _out += '[';
        bool first = true;
        for (const Json& element : elements) {
            if (!first) {
                _out += ',';
            }
            first = false;
            start_line(depth + 1);
            write(element, depth + 1);
            flush(false);
        }
        start_line(depth);
        _out += ']';
    }

    std::string& _out;
    std::string_view _line_terminator;
    const JsonChunkSink* _sink;
};

} // namespace

std::string_view native_line_terminator() {
#ifdef _WIN32
    return "\r\n";
#else
    return "\n";
#endif
}

void append_json_double(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    // The shortest round-trip digits, as "-d.ddde+XX".
    std::array<char, 32> scientific{};
    const char* const end =
        std::to_chars(scientific.data(), scientific.data() + scientific.size(), value, std::chars_format::scientific)
            .ptr;
    const std::string_view text(scientific.data(), static_cast<std::size_t>(end - scientific.data()));
    const std::size_t e_position = text.find('e');
    const int exponent_sign = text[e_position + 1] == '-' ? -1 : 1;
    int exponent = 0;
    std::from_chars(text.data() + e_position + 2, end, exponent);
    exponent *= exponent_sign;

    if (exponent < SMALLEST_FIXED_EXPONENT || exponent > LARGEST_FIXED_EXPONENT) {
        out += text; // already "d[.ddd]e" with a sign and at least two exponent digits
        return;
    }
    const bool negative = text[0] == '-';
    std::array<char, 20> digits{};
    std::size_t digit_count = 0;
    for (char c : text.substr(negative ? 1 : 0, e_position - (negative ? 1 : 0))) {
        if (c != '.') {
            digits[digit_count++] = c;
        }
    }
    if (negative) {
        out += '-';
    }
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits.data(), digit_count);
        return;
    }
    const auto integer_digits = static_cast<std::size_t>(exponent) + 1;
    if (digit_count <= integer_digits) {
        out.append(digits.data(), digit_count);
        out.append(integer_digits - digit_count, '0');
        out += ".0";
    } else {
        out.append(digits.data(), integer_digits);
        out += '.';
        out.append(digits.data() + integer_digits, digit_count - integer_digits);
    }
}

std::string write_json(const nlohmann::ordered_json& value, std::string_view line_terminator) {
    std::string out;
    Writer(out, line_terminator).write(value, 0);
    return out;
}

void write_json(const nlohmann::ordered_json& value, const JsonChunkSink& sink, std::string_view line_terminator) {
    std::string chunk;
    chunk.reserve(JSON_CHUNK_BYTES + JSON_CHUNK_BYTES / 4);
    Writer writer(chunk, line_terminator, &sink);
    writer.write(value, 0);
    writer.flush(true);
}

} // namespace korvel
