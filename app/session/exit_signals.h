// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// POSIX only: Windows has no such signals (its console and session ends reach programs otherwise).

#include <string>

namespace korvel {

// Turns the signals by which a user or the desktop asks a process to end into bytes on a pipe that the
// process's own loop reads, so that it stops a playback and lets go of the keys and buttons it holds
// instead of dying with them down: SIGINT (Ctrl+C), SIGTERM (kill, shutdown), SIGHUP (the terminal or the
// session closed, logout) and SIGQUIT (Ctrl+\). While it lives SIGPIPE is ignored, so a write to a closed
// pipe fails with EPIPE instead of killing the process. A signal that the process was started with ignored
// (nohup, a background job) stays ignored. The handlers only store and write: async-signal-safe.
//
// Also unblocks these signals on the creating thread: a process started with them blocked would otherwise
// keep a request to end pending until an endless playback ends by itself. Create it before any other
// thread, so every thread inherits the unblocked mask. One per process at a time; restores the previous
// dispositions when destroyed.
class ExitSignals {
public:
    // Throws std::system_error when the pipe cannot be made.
    ExitSignals();
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;
    ~ExitSignals();

    // Readable once a signal has arrived or wake() was called.
    int wait_fd() const;
    // The first of these signals that arrived, or 0.
    int received() const;
    // Makes wait_fd() readable; any thread, also async-signal-safe.
    void wake() const;
    // Reads away what made wait_fd() readable.
    void drain() const;
};

// "SIGTERM" for SIGTERM, and so on for the four signals; "signal N" for others.
std::string signal_name(int signal);

} // namespace korvel
