// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string_view>

#include "app/document/compact_macro.h"

namespace korvel {

// Reads JSON text straight into a CompactMacro, without a tree for the canonical events. The outcome is
// parse_json's in every case: the macro's to_document() equals parse_json(text), and text that parse_json
// refuses throws the same JsonParseError (message, line and column). Where the text is no macro-shaped
// object the general reader decides, so odd input costs time, never a different result.
CompactMacro parse_compact_macro(std::string_view text);

// parse_compact_macro, then validate_compact_macro: the outcome of parse_json, then validate_macro.
CompactMacro read_compact_macro(std::string_view text);

// load_macro's rules, into a CompactMacro: reads the file as UTF-8 (FileSystemError, TextDecodingError),
// wraps a JsonParseError as InvalidJsonError("invalid JSON: ..."), then validates.
CompactMacro load_compact_macro(const std::filesystem::path& path);
// The same for bytes read elsewhere (standard input); source names them in a decoding error.
CompactMacro load_compact_macro_bytes(std::string bytes, std::string_view source);

} // namespace korvel
