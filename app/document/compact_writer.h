// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/document/compact_macro.h"
#include "app/document/json_writer.h"

namespace korvel {

// The macro's text, byte for byte write_json(macro.to_document(), line_terminator), handed to the sink in
// pieces of about JSON_CHUNK_BYTES; the records are written directly, without a tree. Throws
// JsonEncodingError where write_json would (a text that is not valid UTF-8, the first one in the document).
void write_compact_macro(const CompactMacro& macro, const JsonChunkSink& sink,
                         std::string_view line_terminator = native_line_terminator());
// The same text in one string.
std::string write_compact_macro(const CompactMacro& macro, std::string_view line_terminator = native_line_terminator());

// save_macro's rules for a CompactMacro: validates, then replaces the file in one step through
// AtomicFileWriter, the text streamed in pieces.
void save_compact_macro(const std::filesystem::path& path, const CompactMacro& macro);

} // namespace korvel
