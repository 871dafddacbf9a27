// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>

#include "app/cli/arguments.h"
#include "app/platform/platform.h"

namespace korvel::cli {

// korvel-cli play: loads the file, plays it with MacroPlayer on the platform's synthesizer and waits for
// the end. Ctrl+C and the other signals that ask a process to end (SIGTERM, SIGHUP, SIGQUIT), F10 or Esc (when
// the global keys can be watched) stop it, as does a closed standard output. Progress and a finished or
// stopped playback go to out, warnings and failures to err. Returns the exit code.
//
// SIGUSR1 (POSIX only) pauses and resumes the playback. With random pauses between passes, "Pause seed: N"
// comes before the first pass. After the line that tells how the run ended, line.timing adds the timing
// report's line, and line.report writes the report as JSON: on one line to out for "-", otherwise replacing the
// file in one step (opened before anything plays, so that a file that cannot be written refuses the run).
//
// With a session folder (see session_folder()), it plays only while it holds the session's busy lock,
// refusing with EXIT_BUSY while another Korvel plays or records, and first releases what synthesized input
// still holds from a killed run, with a notice on err. Tests that play alone pass none.
int run_play(const CommandLine& line, platform::Platform& platform, std::ostream& out, std::ostream& err,
             const std::optional<std::filesystem::path>& session = std::nullopt);

} // namespace korvel::cli
