// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string_view>
#include <vector>

#include "app/cli/arguments.h"
#include "app/document/compact_macro.h"
#include "app/platform/platform.h"

namespace korvel::cli {

// Parses record's command line, its name first. Throws UsageError.
CommandLine parse_record_command(const std::vector<std::string_view>& arguments);

// Records the desktop's input through the window's recorder until the duration passes, the --until-key is
// pressed, or a stop signal comes (Ctrl+C, SIGTERM, ...), then saves the macro in one step (or writes it on out
// for "-o -"). What it tells goes to err. Returns the exit code.
int run_record(const CommandLine& line, platform::Platform& platform, std::ostream& out, std::ostream& err,
               const std::optional<std::filesystem::path>& session);

// Takes out the key presses that end the take without their release (moves between them aside): the keys of
// the Ctrl+C that ended it in a terminal, which the keyboard recording saw go down but not up.
void drop_trailing_presses(CompactMacro& macro);

// The macro's name for a file: its name without the last extension ("take.json" is "take").
std::string macro_name_for(const std::filesystem::path& file);

} // namespace korvel::cli
