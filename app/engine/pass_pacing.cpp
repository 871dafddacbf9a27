// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engine/pass_pacing.h"

#include <chrono>
#include <cmath>

#include "app/document/json_writer.h"

namespace korvel {

namespace {

std::string shown(double value) {
    std::string text;
    append_json_double(text, value);
    return text;
}

} // namespace

std::optional<std::string> PassPause::problem() const {
    for (const double ms : {min_ms, max_ms}) {
        if (!std::isfinite(ms) || ms < 0) {
            return "the pause between passes must be a finite number of milliseconds from 0 up, not " + shown(ms);
        }
    }
    if (min_ms > max_ms) {
        return "the pause between passes runs from its least to its most: " + shown(min_ms) + " ms is more than " +
               shown(max_ms) + " ms";
    }
    return std::nullopt;
}

PassPacing::PassPacing(PassPause pause, std::uint64_t seed) : _pause(pause), _generator(seed) {}

double PassPacing::next_ms() {
    if (!_pause.is_random()) {
        return _pause.min_ms;
    }
    const double fraction = static_cast<double>(_generator() >> 11) * 0x1p-53;
    return std::fma(_pause.max_ms - _pause.min_ms, fraction, _pause.min_ms);
}

std::uint64_t fresh_pacing_seed() {
    std::uint64_t seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ULL;
    try {
        std::random_device device;
        seed ^= (static_cast<std::uint64_t>(device()) << 32) ^ static_cast<std::uint64_t>(device());
    } catch (const std::exception&) {
        // No random source: the clock alone still differs from run to run.
    }
    return seed;
}

} // namespace korvel
