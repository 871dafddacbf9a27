// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvel {

// The line terminator of text files on this platform: CR LF on Windows, LF elsewhere.
std::string_view native_line_terminator();

// Writes a value as indented JSON text in the macro file layout: 2-space indent, one member or element
// per line, "{}" and "[]" for empty containers, ASCII only (\u escapes in lowercase hex, surrogate pairs
// above U+FFFF), shortest round-trip doubles that always show a point or an exponent (120.0, 1e-05,
// 1.5e+16, -0.0), NaN / Infinity / -Infinity as bare words, no line break after the last bracket.
// Throws JsonEncodingError for a string that is not valid UTF-8.
std::string write_json(const nlohmann::ordered_json& value,
                       std::string_view line_terminator = native_line_terminator());

// Receives consecutive pieces of the text; the pieces joined are exactly write_json's result.
using JsonChunkSink = std::function<void(std::string_view)>;
inline constexpr std::size_t JSON_CHUNK_BYTES = std::size_t{1} << 20;

// The same text handed over in pieces of about JSON_CHUNK_BYTES, so that large documents are written out
// without holding their whole text in memory.
void write_json(const nlohmann::ordered_json& value, const JsonChunkSink& sink,
                std::string_view line_terminator = native_line_terminator());

// Appends one double in the layout above (exposed for tests and for number formatting elsewhere).
void append_json_double(std::string& out, double value);

} // namespace korvel
