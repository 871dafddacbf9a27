// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "app/document/macro_schema.h"

namespace korvel {

// A stop request: starts cleared and, once set, stays set. Safe across threads; a set wakes every waiter at
// once.
class CancelEvent {
public:
    void set();
    bool is_set() const;
    // Waits until the flag is set or the time has passed; returns whether it is set.
    bool wait(double seconds) const;
    // The same with an absolute deadline on the steady clock.
    bool wait_until(std::chrono::steady_clock::time_point deadline) const;
    // The same, also ending as soon as woken() says true. woken() runs under the event's lock: it may take a
    // lock of its own only if whoever changes what it reads calls wake() after releasing that lock.
    template <class Predicate>
    bool wait_until(std::chrono::steady_clock::time_point deadline, Predicate&& woken) const {
        std::unique_lock lock(_mutex);
        _changed.wait_until(lock, deadline, [&] { return _set || woken(); });
        return _set;
    }
    // Wakes every waiter without setting the flag, so that a wait with a condition looks at it again.
    void wake() const;

private:
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    bool _set = false;
};

// How the player unwinds on a stop request; it never leaves the player's thread.
class PlaybackCancelled : public std::runtime_error {
public:
    PlaybackCancelled() : std::runtime_error("") {}
};

// The moment this many seconds after start. A moment past the clock's range saturates to time_point::max(), a
// wait that only a stop request ends; zero, negative and NaN seconds give start itself.
std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::time_point start, double seconds);

// Waits this long, or until the cancel event is set; looks at the flag at least every slice. Returns true
// when the whole time passed, false when a stop request came (also when it came during the last slice).
// Uses only the steady clock.
bool interruptible_sleep(double seconds, const CancelEvent& cancel_event, double slice_seconds = 0.02);
// The same, up to an absolute moment on the steady clock: a player that schedules every event from the start
// of its pass waits this way and never accumulates lateness.
bool interruptible_sleep_until(std::chrono::steady_clock::time_point deadline, const CancelEvent& cancel_event,
                               double slice_seconds = 0.02);

// Rounds to the nearest integer, ties to even. Throws std::range_error for values that are not finite or
// do not fit in 64 bits, rather than wrapping around.
std::int64_t round_to_int64_half_even(double value);

// Maps a recorded position to the current screen when enabled (and the recorded size is positive), then
// rounds half to even; without scaling it only rounds. A scaled position beyond 64 bits saturates to the
// nearest end of the range; an unscaled one throws as round_to_int64_half_even does.
std::pair<std::int64_t, std::int64_t> scale_coordinate(double x, double y, std::int64_t recorded_width,
                                                       std::int64_t recorded_height, std::int64_t current_width,
                                                       std::int64_t current_height, bool enabled);

// A copy of the event whose "x" and "y" went through scale_coordinate, in their places; an event without
// both comes back as an unchanged copy. Unscaled integers are kept exactly, even those a double cannot hold.
MacroEvent scale_event_coordinates(const MacroEvent& event, std::int64_t recorded_width, std::int64_t recorded_height,
                                   std::int64_t current_width, std::int64_t current_height, bool enabled);

// The whole wheel notches of one scroll amount, truncated toward zero (a fraction of a notch gives 0). Throws
// std::range_error for an amount that is not finite or is beyond MAX_SCROLL_NOTCHES either way.
std::int64_t scroll_notches(double amount);

// The loop count as a whole number (a fraction truncated toward zero), at least 1.
std::int64_t ensure_positive_loop_count(double value);

} // namespace korvel
