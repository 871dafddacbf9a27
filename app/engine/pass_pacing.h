// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace korvel {

// The pause before each pass after the first, in milliseconds: fixed when min_ms equals max_ms, otherwise
// drawn anew for each pass within [min_ms, max_ms]. The default pauses not at all.
struct PassPause {
    double min_ms = 0;
    double max_ms = 0;

    static constexpr PassPause fixed(double ms) { return {ms, ms}; }
    static constexpr PassPause between(double min_ms, double max_ms) { return {min_ms, max_ms}; }
    bool is_random() const { return max_ms > min_ms; }
    // Why these values cannot pace a run (not finite, below 0, least above most), or nothing.
    std::optional<std::string> problem() const;
};

// The pauses of one run, in order. A random pause takes the next raw 64-bit output r of a std::mt19937_64
// seeded with the run's seed, one output per pause, and is
//
//     std::fma(max_ms - min_ms, static_cast<double>(r >> 11) * 0x1p-53, min_ms)
//
// (the top 53 bits as a fraction in [0, 1), fused so that no compiler rounds it differently). The generator's
// outputs are fixed by the C++ standard and no distribution object is involved, so a seed gives the same
// pauses with every standard library and on every platform. A fixed pause draws nothing.
class PassPacing {
public:
    PassPacing(PassPause pause, std::uint64_t seed);
    // The pause before the next pass, in milliseconds.
    double next_ms();

private:
    PassPause _pause;
    std::mt19937_64 _generator;
};

// A seed for a run that was given none: from the system's random source, mixed with the clock in case that
// source repeats itself.
std::uint64_t fresh_pacing_seed();

} // namespace korvel
