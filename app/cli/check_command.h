// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <ostream>

#include "app/document/load_report.h"
#include "app/platform/platform.h"

namespace korvel::cli {

// The exit code that tells this kind of load failure apart (EXIT_OK for none).
int exit_code_for(LoadProblem problem);

// korvel-cli check: loads the file as the window's LOAD does and writes "ok", or the message the window
// would show, as one line. Returns the exit code.
int run_check(const std::filesystem::path& file, std::ostream& out);

// korvel-cli check --here: as run_check, then how the file's positions land on this desktop's monitors (the
// preflight the window shows before playing), or the recorded and current screen sizes for a file without
// a layout. Returns EXIT_MISSING_MONITOR when events lie on a recorded monitor that is missing, EXIT_ERROR
// when the desktop's monitors cannot be read.
int run_check_here(const std::filesystem::path& file, platform::Platform& platform, std::ostream& out,
                   std::ostream& err);

} // namespace korvel::cli
