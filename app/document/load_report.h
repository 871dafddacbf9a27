// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/document/compact_macro.h"
#include "app/document/macro_schema.h"

namespace korvel {

// Why a macro file could not be loaded. The window only shows the message; the command-line check turns
// the kind into its exit code.
enum class LoadProblem {
    none,
    unreadable_file, // missing, a folder, a pipe or device, too large, no permission: FileSystemError
    not_utf8,        // TextDecodingError
    invalid_json,    // InvalidJsonError
    invalid_macro,   // a broken rule or a value of the wrong kind: MacroValidationError, ConversionError
    other,           // anything else load_macro let through
};

struct LoadReport {
    // The macro as the file holds it; empty when loading failed.
    std::optional<CompactMacro> macro;
    LoadProblem problem = LoadProblem::none;
    // On failure, the text users are shown: the error's own text, unchanged.
    std::string message;
};

// load_macro's outcome, read into the compact form (load_compact_macro), with every failure it can throw
// returned as its kind and message instead of thrown.
LoadReport load_macro_report(const std::filesystem::path& path);
// The same for a macro's bytes read elsewhere (standard input), named source in messages.
LoadReport load_macro_report(std::string bytes, std::string_view source);

} // namespace korvel
