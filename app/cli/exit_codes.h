// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace korvel::cli {

// The exit codes of korvel-cli, one table for both commands: a script can test for a kind of outcome
// without knowing which command produced it. They reach users' scripts: never renumber, only add.
enum ExitCode : int {
    EXIT_OK = 0,              // check: the file is a valid macro; play: every pass was played
    EXIT_ERROR = 1,           // play failed: no display, a key the synthesizer does not know, ...
    EXIT_USAGE = 2,           // bad command line
    EXIT_INVALID_JSON = 3,    // the file is not JSON text (including text that is not UTF-8)
    EXIT_INVALID_MACRO = 4,   // JSON, but not a valid macro: the message names the broken rule
    EXIT_UNREADABLE = 5,      // the file cannot be read: missing, a folder, no permission
    EXIT_STOPPED = 6,         // play was stopped: Ctrl+C or another signal, F10, Esc, or its output was closed
    EXIT_FAILSAFE = 7,        // play ended because the pointer was in the top-left corner
    EXIT_BUSY = 8,            // play refused: another Korvel plays or records on this display
    EXIT_MISSING_MONITOR = 9, // check --here, play: events lie on a recorded monitor this desktop lacks
};

} // namespace korvel::cli
