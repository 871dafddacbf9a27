// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace korvel {

// For the lifetime of the object, the calling thread's timed waits end as close to their deadline as the
// system allows. Linux lets a sleeping thread's wake-up slip by its timer slack (50 us by default) so that
// wake-ups can be batched; this asks for 1 ns on this thread and restores the previous slack at the end.
// Windows rounds waits to the system timer's period (up to 15.6 ms); this asks for its finest period, 1 ms,
// and gives it back at the end. Where neither applies, it does nothing.
class PreciseTimerScope {
public:
    PreciseTimerScope();
    PreciseTimerScope(const PreciseTimerScope&) = delete;
    PreciseTimerScope& operator=(const PreciseTimerScope&) = delete;
    ~PreciseTimerScope();

    // The calling thread's timer slack in nanoseconds (Linux), or -1 where there is none.
    static long current_slack_ns();

    // How long before a deadline an interruptible wait should hand over to sleep_until(): on Windows, where a
    // condition variable's wait ends on the 1 ms tick at best, the last 2 ms; elsewhere nothing, since the
    // waits themselves already end when due.
    static std::chrono::steady_clock::duration final_stretch();
    // Sleeps, without interruption, until the deadline. On Windows through a high-resolution waitable timer
    // (one per thread), which ends within a fraction of a millisecond; where the system has none, through a
    // plain waitable timer. Never returns before the deadline.
    static void sleep_until(std::chrono::steady_clock::time_point deadline);

private:
    [[maybe_unused]] long _previous_slack = -1;
    [[maybe_unused]] bool _period_raised = false;
};

} // namespace korvel
