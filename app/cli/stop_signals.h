#pragma once

namespace korvel::cli {

// Catches SIGINT (Ctrl+C) and SIGTERM while it lives, so that a playback can be stopped and its held
// buttons and keys released instead of the process dying with them down. The handler only sets a
// signal-safe flag; whoever waits polls requested(). Restores the previous handlers when destroyed.
// One at a time per process.
class StopSignals {
public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals();

    // True once either signal has arrived since construction.
    bool requested() const;
};

} // namespace korvel::cli
