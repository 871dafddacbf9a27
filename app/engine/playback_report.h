// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel {

// How late events were: the time from each event's due moment to the start of its dispatch. A fixed set of
// buckets, so an endless playback keeps the same size: one per microsecond below 10 ms, then 64 per doubling
// (each about 1.1 % wide) up to 10 ms * 2^19, about 87 minutes; anything later shares the last bucket. The
// count, the least and the worst are exact. Adding is a few instructions and never allocates.
class LatenessHistogram {
public:
    static constexpr std::size_t LINEAR_BUCKETS = 10000; // 1 us each
    static constexpr std::size_t BUCKETS_PER_DOUBLING = 64;
    static constexpr std::size_t DOUBLINGS = 19;
    static constexpr std::size_t BUCKET_COUNT = LINEAR_BUCKETS + BUCKETS_PER_DOUBLING * DOUBLINGS;

    LatenessHistogram();

    // A negative lateness (an event dispatched before its moment) counts as 0.
    void add(std::chrono::nanoseconds lateness);
    std::uint64_t count() const { return _count; }
    // 0 when empty.
    std::chrono::nanoseconds worst() const { return std::chrono::nanoseconds(_worst); }
    // The value of nearest rank ceil(q * count) for q in (0, 1]: the middle of its bucket, kept within the
    // least and the worst value added (so one value, or many equal ones, come back exactly); 0 when empty.
    std::chrono::nanoseconds quantile(double q) const;

private:
    std::vector<std::uint64_t> _buckets;
    std::uint64_t _count = 0;
    std::int64_t _least = 0;
    std::int64_t _worst = 0;
};

// The timing of one run, for people and for scripts.
struct PlaybackReport {
    // Events handed to the adapter (a click on a button that cannot be pressed again counts too).
    std::uint64_t events = 0;
    // Lateness of the dispatched events: start of dispatch minus the moment the player meant to dispatch at
    // (the event's scheduled moment plus the time paused; for a release held back so that its press lasts the
    // minimum length, the end of that minimum). Events due before such a release follow it and count late.
    double median_lateness_ms = 0;
    double p99_lateness_ms = 0;
    double worst_lateness_ms = 0;
    // The lateness of the last event dispatched: where the run's schedule stood when it ended.
    double drift_ms = 0;
    // The recorded time between the first and the last event played in each pass, summed over the passes,
    // divided by the wall time between their dispatch starts less the time paused meanwhile. The pauses
    // between passes are outside every pass. Nothing when either sum is zero (one event a pass, or all at
    // one moment).
    std::optional<double> achieved_speed;

    bool operator==(const PlaybackReport&) const = default;
};

// "2,000 events: late by 0.08 ms median, 0.41 ms p99, 1.20 ms worst; drift 0.10 ms; speed 7.30x" (a
// speed that was not measured shows as "speed n/a").
std::string report_line(const PlaybackReport& report);
// {"events":2000,"lateness_ms":{"median":0.08,"p99":0.41,"worst":1.2},"drift_ms":0.1,"achieved_speed":7.3}
// with times rounded to the microsecond, the speed to 4 decimals, and null for a speed not measured. The
// member names are stable.
nlohmann::ordered_json report_json(const PlaybackReport& report);

// Gathers a run's report as it plays: constant time and no allocation per event.
class PlaybackTimer {
public:
    using Clock = std::chrono::steady_clock;

    // A pass begins: the speed is measured within passes, never across the pause between two.
    void begin_pass();
    // One event: its recorded timestamp, the moment the player meant to dispatch it, when its dispatch
    // started, and the time paused in the run so far.
    void dispatched(std::uint64_t timestamp_ms, Clock::time_point due, Clock::time_point started,
                    Clock::duration paused);
    PlaybackReport report() const;

private:
    LatenessHistogram _lateness;
    std::chrono::nanoseconds _last_lateness{0};
    // The passes already closed.
    double _recorded_ms = 0;
    Clock::duration _wall{0};
    // The open pass, from its first event on.
    bool _pass_has_events = false;
    std::uint64_t _first_timestamp = 0;
    std::uint64_t _last_timestamp = 0;
    Clock::time_point _first_start;
    Clock::time_point _last_start;
    Clock::duration _first_paused{0};
    Clock::duration _last_paused{0};
};

} // namespace korvel
