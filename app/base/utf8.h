// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel {

// Decodes the UTF-8 sequence that starts at text[offset]. Returns its length in bytes (1 to 4) and sets
// code_point, or returns 0 when the bytes there are no valid sequence: a stray continuation byte, a
// truncated sequence, an overlong form, a UTF-16 surrogate or a value above U+10FFFF.
std::size_t decode_utf8(std::string_view text, std::size_t offset, char32_t& code_point);

// The byte offset of the first byte that breaks UTF-8, or npos when the whole text is valid.
std::size_t find_invalid_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t code_point);

} // namespace korvel
