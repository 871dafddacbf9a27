// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of the player's timing report and of its pacing between passes, on their own: the lateness
// histogram, the report's two renderings, the timer's speed over passes and pauses, and the seeded draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "app/engine/pass_pacing.h"
#include "app/engine/playback_report.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

TEST(LatenessHistogram, EmptyGivesZeros) {
    const LatenessHistogram histogram;
    EXPECT_EQ(histogram.count(), 0u);
    EXPECT_EQ(histogram.worst(), 0ns);
    EXPECT_EQ(histogram.quantile(0.5), 0ns);
    EXPECT_EQ(histogram.quantile(1.0), 0ns);
}

// Below 10 ms each microsecond has its bucket: a quantile is its value's bucket middle, the worst exact.
TEST(LatenessHistogram, MicrosecondBucketsBelowTenMilliseconds) {
    LatenessHistogram histogram;
    for (std::int64_t us = 1000; us >= 1; --us) { // order does not matter
        histogram.add(std::chrono::microseconds(us) + 300ns);
    }
    EXPECT_EQ(histogram.count(), 1000u);
    EXPECT_EQ(histogram.quantile(0.5), 500500ns);  // rank 500: the bucket [500, 501) us
    EXPECT_EQ(histogram.quantile(0.99), 990500ns); // rank 990
    EXPECT_EQ(histogram.worst(), 1000300ns);
    EXPECT_EQ(histogram.quantile(1.0), 1000300ns); // the bucket middle 1000.5 us is kept to the worst
    EXPECT_EQ(histogram.quantile(0.0001), 1500ns); // rank 1: the bucket [1, 2) us
}

// One value, or many equal ones, anywhere in the range come back exactly; a negative one counts as 0.
TEST(LatenessHistogram, EqualValuesComeBackExactly) {
    for (const nanoseconds value : {nanoseconds(0), nanoseconds(7), nanoseconds(9'999'999), nanoseconds(37'250'000),
                                    nanoseconds(std::chrono::hours(30))}) {
        LatenessHistogram histogram;
        for (int i = 0; i < 3; ++i) {
            histogram.add(value);
        }
        EXPECT_EQ(histogram.quantile(0.5), value) << value.count();
        EXPECT_EQ(histogram.quantile(0.99), value) << value.count();
        EXPECT_EQ(histogram.worst(), value) << value.count();
    }
    LatenessHistogram early;
    early.add(-5ms);
    EXPECT_EQ(early.count(), 1u);
    EXPECT_EQ(early.worst(), 0ns);
    EXPECT_EQ(early.quantile(0.5), 0ns);
}

// Beyond 10 ms the buckets widen with the value: every quantile stays within one bucket (about 1.1 %) of the
// exact nearest-rank value, from milliseconds to an hour.
TEST(LatenessHistogram, LogarithmicBucketsKeepQuantilesWithinTheirWidth) {
    std::mt19937_64 random(7);
    LatenessHistogram histogram;
    std::vector<std::int64_t> values;
    for (int i = 0; i < 5000; ++i) {
        // Spread evenly over the logarithm from 10 ms to an hour.
        const double fraction = static_cast<double>(random() >> 11) * 0x1p-53;
        const auto ns = static_cast<std::int64_t>(1e7 * std::pow(3.6e12 / 1e7, fraction));
        values.push_back(ns);
        histogram.add(nanoseconds(ns));
    }
    std::sort(values.begin(), values.end());
    for (const double q : {0.01, 0.25, 0.5, 0.9, 0.99, 0.999}) {
        const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
        const auto exact = static_cast<double>(values[rank - 1]);
        const auto estimate = static_cast<double>(histogram.quantile(q).count());
        EXPECT_NEAR(estimate / exact, 1.0, 0.0112) << "q " << q;
    }
    EXPECT_EQ(histogram.worst().count(), values.back());
}

// Lateness beyond the last bucket still counts, with the worst exact and every quantile within what was seen.
TEST(LatenessHistogram, BeyondTheLastBucketIsCountedAndBounded) {
    LatenessHistogram histogram;
    histogram.add(std::chrono::hours(3));
    histogram.add(std::chrono::hours(5));
    histogram.add(nanoseconds(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(histogram.count(), 3u);
    EXPECT_EQ(histogram.worst().count(), std::numeric_limits<std::int64_t>::max());
    EXPECT_GE(histogram.quantile(0.01), std::chrono::hours(3));
    EXPECT_LE(histogram.quantile(0.5), histogram.worst());
}

TEST(PlaybackReport, RendersOneLineForPeopleAndJsonWithStableNames) {
    struct Case {
        PlaybackReport report;
        const char* line;
        const char* json;
    };
    const Case cases[] = {
        {{2000, 0.08, 0.41, 1.2, 0.1, 7.3},
         "2,000 events: late by 0.08 ms median, 0.41 ms p99, 1.20 ms worst; drift 0.10 ms; speed 7.30x",
         R"({"events":2000,"lateness_ms":{"median":0.08,"p99":0.41,"worst":1.2},"drift_ms":0.1,"achieved_speed":7.3})"},
        {{1, 0.0123456, 0.0123456, 0.0123456, 0.0123456, std::nullopt},
         "1 event: late by 0.01 ms median, 0.01 ms p99, 0.01 ms worst; drift 0.01 ms; speed n/a",
         R"({"events":1,"lateness_ms":{"median":0.012,"p99":0.012,"worst":0.012},"drift_ms":0.012,"achieved_speed":null})"},
        {{1234567, 3.0, 250.5, 12345.678, 0.0, 0.123456},
         "1,234,567 events: late by 3.00 ms median, 250.50 ms p99, 12,345.68 ms worst; drift 0.00 ms; speed 0.12x",
         R"({"events":1234567,"lateness_ms":{"median":3.0,"p99":250.5,"worst":12345.678},"drift_ms":0.0,"achieved_speed":0.1235})"},
        {{},
         "0 events: late by 0.00 ms median, 0.00 ms p99, 0.00 ms worst; drift 0.00 ms; speed n/a",
         R"({"events":0,"lateness_ms":{"median":0.0,"p99":0.0,"worst":0.0},"drift_ms":0.0,"achieved_speed":null})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(report_line(c.report), c.line);
        EXPECT_EQ(report_json(c.report).dump(), c.json);
    }
}

// Synthetic moments: the timer's figures from the moments it is given, with no clock of its own.
TEST(PlaybackTimer, LatenessFromDueMomentsAndSpeedWithinPassesLessTimePaused) {
    PlaybackTimer timer;
    const Clock::time_point base{std::chrono::hours(1)};
    // Pass 1 at 2x: recorded 0..300 ms, due at half those, started 0, 1, 3 and 2 ms late; no pause.
    timer.begin_pass();
    const std::pair<std::uint64_t, std::chrono::milliseconds> first[] = {{0, 0ms}, {100, 1ms}, {200, 3ms}, {300, 2ms}};
    for (const auto& [timestamp, late] : first) {
        const Clock::time_point due = base + std::chrono::milliseconds(timestamp / 2);
        timer.dispatched(timestamp, due, due + late, 0s);
    }
    PlaybackReport report = timer.report();
    EXPECT_EQ(report.events, 4u);
    EXPECT_DOUBLE_EQ(report.worst_lateness_ms, 3.0);
    EXPECT_DOUBLE_EQ(report.drift_ms, 2.0);
    ASSERT_TRUE(report.achieved_speed);
    EXPECT_DOUBLE_EQ(*report.achieved_speed, 300.0 / 152.0);

    // Pass 2, an hour later (the time between passes is no pass's): recorded 0..1,000 ms at 1x with a 5 s pause
    // between its events, which the due moment carries and the wall time leaves out.
    timer.begin_pass();
    const Clock::time_point second = base + std::chrono::hours(1);
    timer.dispatched(0, second, second, 2s);
    timer.dispatched(1000, second + 1000ms + 5s, second + 1000ms + 5s, 7s);
    report = timer.report();
    EXPECT_EQ(report.events, 6u);
    EXPECT_DOUBLE_EQ(report.drift_ms, 0.0);
    ASSERT_TRUE(report.achieved_speed);
    EXPECT_DOUBLE_EQ(*report.achieved_speed, 1300.0 / 1152.0);
    // Nearest rank 3 of {0, 0, 0, 1, 2, 3} ms: the middle of the bucket [0, 1) us.
    EXPECT_DOUBLE_EQ(report.median_lateness_ms, 0.0005);
    EXPECT_DOUBLE_EQ(report.p99_lateness_ms, 3.0);

    // One event a pass, or all at one moment: no time to measure a speed against.
    PlaybackTimer single;
    for (int pass = 0; pass < 3; ++pass) {
        single.begin_pass();
        single.dispatched(500, base + std::chrono::seconds(pass), base + std::chrono::seconds(pass), 0s);
    }
    EXPECT_FALSE(single.report().achieved_speed);
    EXPECT_EQ(single.report().events, 3u);
}

// The draw as documented, computed here from the generator's raw outputs.
double documented_draw(std::mt19937_64& generator, double min_ms, double max_ms) {
    return std::fma(max_ms - min_ms, static_cast<double>(generator() >> 11) * 0x1p-53, min_ms);
}

TEST(PassPacing, RandomPausesFollowTheDocumentedDrawFromTheSeed) {
    for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{42}, std::uint64_t{0xFFFFFFFFFFFFFFFF}}) {
        for (const auto& [min_ms, max_ms] : {std::pair{0.0, 1.0}, std::pair{250.0, 1250.0}, std::pair{5.0, 5.5}}) {
            PassPacing pacing(PassPause::between(min_ms, max_ms), seed);
            std::mt19937_64 generator(seed);
            for (int pass = 0; pass < 50; ++pass) {
                const double drawn = pacing.next_ms();
                EXPECT_EQ(drawn, documented_draw(generator, min_ms, max_ms)) << seed << " " << pass;
                EXPECT_GE(drawn, min_ms);
                EXPECT_LE(drawn, max_ms);
            }
        }
    }
    // The same figures whatever the platform: mt19937_64's outputs are fixed by the standard (its 10,000th
    // from the default seed is 9981545732273789042), and the draw uses no distribution object.
    std::mt19937_64 standard;
    standard.discard(9999);
    EXPECT_EQ(standard(), 9981545732273789042ULL);
    PassPacing known(PassPause::between(0, 1000), std::mt19937_64::default_seed);
    EXPECT_DOUBLE_EQ(known.next_ms(), 1000.0 * static_cast<double>(14514284786278117030ULL >> 11) * 0x1p-53);

    PassPacing fixed(PassPause::fixed(300), 42);
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(fixed.next_ms(), 300.0);
    }
}

TEST(PassPacing, PausesThatCannotPaceARunAreNamed) {
    const std::pair<PassPause, const char*> cases[] = {
        {PassPause::fixed(-1), "the pause between passes must be a finite number of milliseconds from 0 up, not -1.0"},
        {PassPause::between(0, std::nan("")),
         "the pause between passes must be a finite number of milliseconds from 0 up, not NaN"},
        {PassPause::fixed(INFINITY),
         "the pause between passes must be a finite number of milliseconds from 0 up, not Infinity"},
        {PassPause::between(500, 100),
         "the pause between passes runs from its least to its most: 500.0 ms is more than 100.0 ms"},
    };
    for (const auto& [pause, text] : cases) {
        EXPECT_EQ(pause.problem(), std::optional<std::string>(text));
    }
    EXPECT_EQ(PassPause::between(0, 0).problem(), std::nullopt);
    EXPECT_EQ(PassPause::between(100, 500).problem(), std::nullopt);
}

} // namespace
} // namespace korvel
