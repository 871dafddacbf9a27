// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <ostream>

#include "app/document/load_report.h"

namespace korvel::cli {

// The exit code that tells this kind of load failure apart (EXIT_OK for none).
int exit_code_for(LoadProblem problem);

// korvel-cli check: loads the file as the window's LOAD does and writes "ok", or the message the window
// would show, as one line. Returns the exit code.
int run_check(const std::filesystem::path& file, std::ostream& out);

} // namespace korvel::cli
