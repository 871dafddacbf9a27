// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <iosfwd>
#include <string_view>
#include <vector>

#include "app/cli/arguments.h"

namespace korvel::cli {

// The commands that read macro files (or standard input, "-") and write a macro, or its summary, on
// standard output: info, trim, thin, retime, scale, merge, cut.
bool is_file_command(std::string_view name);

// Parses such a command line, its name first. Throws UsageError.
CommandLine parse_file_command(const std::vector<std::string_view>& arguments);

// Runs it: the result on out, errors on err in the loader's and the transforms' own words. Returns the exit
// code (a file that cannot be loaded gives check's codes).
int run_file_command(const CommandLine& line, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace korvel::cli
