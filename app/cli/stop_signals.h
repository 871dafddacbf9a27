// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace korvel::cli {

// Catches the signals that ask korvel-cli to end while it lives, so that a playback can be stopped and its
// held buttons and keys released instead of the process dying with them down: SIGINT (Ctrl+C), SIGTERM,
// SIGHUP and SIGQUIT on POSIX systems, where SIGPIPE is ignored meanwhile (a write to a closed pipe fails
// instead); Ctrl+C, Ctrl+Break and SIGTERM on Windows. On POSIX systems it also catches SIGUSR1, which asks
// to pause or resume and is no stop (unless the process was started with it ignored). Restores the previous
// handlers when destroyed. One at a time per process; create it before any other thread.
class StopSignals {
public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals();

    // True once a stop signal has arrived since construction.
    bool requested() const;
    // The signal's name ("SIGTERM"), once requested().
    std::string name() const;
    // Whether it was an interrupt: Ctrl+C in a terminal (SIGINT).
    bool interrupted() const;
    // Blocks until a stop signal arrives or wake() is called; returns at once when either happened since
    // the last wait.
    void wait();
    // wait(), but returns once the deadline has passed too.
    void wait_until(std::chrono::steady_clock::time_point deadline);
    // Ends a wait(): any thread.
    void wake();
    // How many SIGUSR1 signals arrived since the last call (or construction), each a request to toggle
    // between paused and playing; a wait() returns when one arrives. Always 0 on Windows, which has no such
    // signal.
    int take_pause_toggles();

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace korvel::cli
