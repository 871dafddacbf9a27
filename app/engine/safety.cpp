// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engine/safety.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "app/base/rounding.h"
#include "app/document/json_writer.h"

namespace korvel {

void CancelEvent::set() {
    {
        std::lock_guard lock(_mutex);
        _set = true;
    }
    _changed.notify_all();
}

void CancelEvent::wake() const {
    {
        // Taken so that a waiter between its look at the condition and its sleep cannot miss the wake.
        std::lock_guard lock(_mutex);
    }
    _changed.notify_all();
}

bool CancelEvent::is_set() const {
    std::lock_guard lock(_mutex);
    return _set;
}

bool CancelEvent::wait(double seconds) const {
    return wait_until(deadline_after(std::chrono::steady_clock::now(), seconds));
}

bool CancelEvent::wait_until(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(_mutex);
    return _changed.wait_until(lock, deadline, [this] { return _set; });
}

std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::time_point start, double seconds) {
    using Clock = std::chrono::steady_clock;
    if (!(seconds > 0)) {
        return start;
    }
    // The same product a duration_cast from seconds in double makes, so ordinary waits stay as they were.
    const double ticks = seconds * static_cast<double>(Clock::period::den) / static_cast<double>(Clock::period::num);
    const Clock::rep from = start.time_since_epoch().count();
    const Clock::rep room = std::numeric_limits<Clock::rep>::max() - std::max<Clock::rep>(from, 0);
    // A double below room, rounded, is at most room: the sum cannot overflow.
    if (!(ticks < static_cast<double>(room))) {
        return Clock::time_point::max();
    }
    return start + Clock::duration(static_cast<Clock::rep>(ticks));
}

bool interruptible_sleep_until(std::chrono::steady_clock::time_point deadline, const CancelEvent& cancel_event,
                               double slice_seconds) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        // The flag before the clock: a stop during the last slice wins over the expired deadline.
        if (cancel_event.is_set()) {
            return false;
        }
        const auto now = Clock::now();
        if (deadline <= now) {
            return true;
        }
        cancel_event.wait_until(std::min(deadline, deadline_after(now, slice_seconds)));
    }
}

bool interruptible_sleep(double seconds, const CancelEvent& cancel_event, double slice_seconds) {
    if (!(seconds > 0)) {
        return !cancel_event.is_set();
    }
    return interruptible_sleep_until(deadline_after(std::chrono::steady_clock::now(), seconds), cancel_event,
                                     slice_seconds);
}

std::int64_t round_to_int64_half_even(double value) {
    if (!std::isfinite(value)) {
        throw std::range_error("position is not a finite number");
    }
    const double rounded = round_half_to_even(value);
    if (!fits_int64(rounded)) {
        throw std::range_error("position does not fit in 64 bits");
    }
    return static_cast<std::int64_t>(rounded);
}

namespace {

bool scales(std::int64_t recorded_width, std::int64_t recorded_height, bool enabled) {
    return enabled && recorded_width > 0 && recorded_height > 0;
}

// A recorded position times the screens' ratio, as a whole pixel; beyond 64 bits it stops at the range's end.
std::int64_t scaled_pixel(double position, std::int64_t current, std::int64_t recorded) {
    if (!std::isfinite(position)) {
        return round_to_int64_half_even(position); // throws
    }
    const double scaled = position * (static_cast<double>(current) / static_cast<double>(recorded));
    if (!(scaled < 9223372036854775808.0)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (scaled < -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return round_to_int64_half_even(scaled);
}

// An unscaled position: an integer as it is (a double would round those beyond 2^53), a fraction rounded.
std::int64_t unscaled_pixel(const MacroEvent& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw std::range_error("position does not fit in 64 bits");
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return round_to_int64_half_even(value.get<double>());
}

} // namespace

std::pair<std::int64_t, std::int64_t> scale_coordinate(double x, double y, std::int64_t recorded_width,
                                                       std::int64_t recorded_height, std::int64_t current_width,
                                                       std::int64_t current_height, bool enabled) {
    if (!scales(recorded_width, recorded_height, enabled)) {
        return {round_to_int64_half_even(x), round_to_int64_half_even(y)};
    }
    return {scaled_pixel(x, current_width, recorded_width), scaled_pixel(y, current_height, recorded_height)};
}

MacroEvent scale_event_coordinates(const MacroEvent& event, std::int64_t recorded_width, std::int64_t recorded_height,
                                   std::int64_t current_width, std::int64_t current_height, bool enabled) {
    MacroEvent copy = event;
    if (!event.is_object() || !event.contains("x") || !event.contains("y")) {
        return copy;
    }
    if (scales(recorded_width, recorded_height, enabled)) {
        copy["x"] = scaled_pixel(event["x"].get<double>(), current_width, recorded_width);
        copy["y"] = scaled_pixel(event["y"].get<double>(), current_height, recorded_height);
    } else {
        copy["x"] = unscaled_pixel(event["x"]);
        copy["y"] = unscaled_pixel(event["y"]);
    }
    return copy;
}

std::int64_t scroll_notches(double amount) {
    const double whole = std::trunc(amount);
    if (!(std::abs(whole) <= static_cast<double>(MAX_SCROLL_NOTCHES))) {
        std::string shown; // as a macro file writes it
        append_json_double(shown, amount);
        throw std::range_error("cannot scroll " + shown + " notches at once: at most " +
                               std::to_string(MAX_SCROLL_NOTCHES) + " either way");
    }
    return static_cast<std::int64_t>(whole);
}

std::int64_t ensure_positive_loop_count(double value) {
    if (!(value >= 1)) {
        return 1; // also NaN
    }
    if (value >= 9.2e18) {
        return INT64_MAX;
    }
    return static_cast<std::int64_t>(value);
}

} // namespace korvel
