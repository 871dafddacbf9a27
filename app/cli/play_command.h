#pragma once

#include <ostream>

#include "app/cli/arguments.h"
#include "app/platform/platform.h"

namespace korvel::cli {

// korvel-cli play: loads the file, plays it with MacroPlayer on the platform's synthesizer and waits for
// the end. Ctrl+C or SIGTERM, F10 or Esc (when the global keys can be watched) stop it. Progress and a
// finished or stopped playback go to out, warnings and failures to err. Returns the exit code.
int run_play(const CommandLine& line, platform::Platform& platform, std::ostream& out, std::ostream& err);

} // namespace korvel::cli
