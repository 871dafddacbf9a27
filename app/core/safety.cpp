#include "app/core/safety.h"

#include <algorithm>
#include <cmath>

#include "app/core/rounding.h"

namespace korvel {

void CancelEvent::set() {
    {
        std::lock_guard lock(_mutex);
        _set = true;
    }
    _changed.notify_all();
}

bool CancelEvent::is_set() const {
    std::lock_guard lock(_mutex);
    return _set;
}

bool CancelEvent::wait(double seconds) const {
    return wait_until(std::chrono::steady_clock::now() +
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(std::max(seconds, 0.0))));
}

bool CancelEvent::wait_until(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(_mutex);
    return _changed.wait_until(lock, deadline, [this] { return _set; });
}

bool interruptible_sleep_until(std::chrono::steady_clock::time_point deadline, const CancelEvent& cancel_event,
                               double slice_seconds) {
    using Clock = std::chrono::steady_clock;
    const auto slice = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(slice_seconds));
    for (;;) {
        // The flag before the clock: a stop during the last slice wins over the expired deadline.
        if (cancel_event.is_set()) {
            return false;
        }
        const auto now = Clock::now();
        if (deadline <= now) {
            return true;
        }
        cancel_event.wait_until(std::min(deadline, now + slice));
    }
}

bool interruptible_sleep(double seconds, const CancelEvent& cancel_event, double slice_seconds) {
    if (!(seconds > 0)) {
        return !cancel_event.is_set();
    }
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    return interruptible_sleep_until(deadline, cancel_event, slice_seconds);
}

std::int64_t round_half_even(double value) {
    if (!std::isfinite(value)) {
        throw std::range_error("position is not a finite number");
    }
    const double rounded = round_half_to_even(value);
    if (!fits_int64(rounded)) {
        throw std::range_error("position does not fit in 64 bits");
    }
    return static_cast<std::int64_t>(rounded);
}

std::pair<std::int64_t, std::int64_t> scale_coordinate(double x, double y, std::int64_t recorded_width,
                                                       std::int64_t recorded_height, std::int64_t current_width,
                                                       std::int64_t current_height, bool enabled) {
    if (!enabled || recorded_width <= 0 || recorded_height <= 0) {
        return {round_half_even(x), round_half_even(y)};
    }
    const double x_ratio = static_cast<double>(current_width) / static_cast<double>(recorded_width);
    const double y_ratio = static_cast<double>(current_height) / static_cast<double>(recorded_height);
    return {round_half_even(x * x_ratio), round_half_even(y * y_ratio)};
}

MacroEvent scale_event_coordinates(const MacroEvent& event, std::int64_t recorded_width, std::int64_t recorded_height,
                                   std::int64_t current_width, std::int64_t current_height, bool enabled) {
    MacroEvent copy = event;
    if (!event.is_object() || !event.contains("x") || !event.contains("y")) {
        return copy;
    }
    const auto [x, y] = scale_coordinate(event["x"].get<double>(), event["y"].get<double>(), recorded_width,
                                         recorded_height, current_width, current_height, enabled);
    copy["x"] = x;
    copy["y"] = y;
    return copy;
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
