// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/base/message_text.h"

#include "app/base/utf8.h"

namespace korvel {

namespace {

constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";
constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";
constexpr std::size_t ESCAPE_LENGTH = 6; // \uXXXX

bool is_hidden(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || // control characters
           c == 0xAD || c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

void append_escape(std::string& out, char32_t c) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += DIGITS[(c >> shift) & 0xF];
    }
}

} // namespace

std::string message_value(std::string_view text, std::size_t limit) {
    std::string shown;
    std::size_t characters = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        char32_t c = 0;
        std::size_t length = decode_utf8(text, offset, c);
        const bool invalid = length == 0;
        const bool hidden = !invalid && is_hidden(c);
        const std::size_t width = hidden ? ESCAPE_LENGTH : 1;
        if (characters + width > limit) {
            shown += ELLIPSIS;
            break;
        }
        if (invalid) {
            shown += REPLACEMENT_CHARACTER;
            length = 1;
        } else if (hidden) {
            append_escape(shown, c);
        } else {
            shown.append(text, offset, length);
        }
        characters += width;
        offset += length;
    }
    return shown;
}

std::string grouped_digits(std::string_view digits) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

} // namespace korvel
