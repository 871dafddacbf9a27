// SPDX-License-Identifier: GPL-3.0-or-later
// Playback timing and coordinate helpers.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "app/engine/safety.h"
#include "tests/test_support.h"

namespace korvel {
namespace {

using Clock = std::chrono::steady_clock;
using test::PrintTo;

TEST(InterruptibleSleep, NonPositiveDurationsReturnAtOnceWithTheFlag) {
    CancelEvent clear;
    CancelEvent set;
    set.set();
    EXPECT_TRUE(interruptible_sleep(0, clear));
    EXPECT_TRUE(interruptible_sleep(-1, clear));
    EXPECT_FALSE(interruptible_sleep(0, set));
    // Already set: no wait at all. Were the flag ignored, the day asked for would outlast the test's timeout.
    EXPECT_FALSE(interruptible_sleep(24 * 3600, set));
}

TEST(InterruptibleSleep, WaitsTheWholeTimeWhenNobodyStopsIt) {
    CancelEvent cancel;
    const auto before = Clock::now();
    EXPECT_TRUE(interruptible_sleep(0.05, cancel));
    EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(50));
}

TEST(InterruptibleSleep, ASetFromAnotherThreadEndsALongWaitAtOnce) {
    CancelEvent cancel;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        cancel.set();
    });
    // A day asked for: false means the set ended the wait, not the time running out, however slow the machine.
    EXPECT_FALSE(interruptible_sleep(24 * 3600, cancel));
    stopper.join();
    EXPECT_TRUE(cancel.is_set());
}

TEST(DeadlineAfter, OrdinaryTimesAddAndTimesBeyondTheClockWaitForever) {
    const auto start = Clock::now();
    const auto max = Clock::time_point::max();
    const double centuries = 300.0 * 365 * 24 * 3600;
    EXPECT_EQ(deadline_after(start, 1.5), start + std::chrono::milliseconds(1500));
    EXPECT_EQ(deadline_after(start, 0.001), start + std::chrono::milliseconds(1));
    for (const double none : {0.0, -1.0, -1e300, static_cast<double>(NAN)}) {
        EXPECT_EQ(deadline_after(start, none), start) << none;
    }
    for (const double beyond : {centuries, 2 * centuries, 1e300, static_cast<double>(INFINITY)}) {
        EXPECT_EQ(deadline_after(start, beyond), max) << beyond;
    }
    EXPECT_EQ(deadline_after(start, centuries / 2),
              start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(centuries / 2)));
    // Near the end of the clock's range: what still fits adds, what does not saturates.
    EXPECT_EQ(deadline_after(max - std::chrono::seconds(2), 1.0), max - std::chrono::seconds(1));
    EXPECT_EQ(deadline_after(max - std::chrono::seconds(1), 2.0), max);
}

TEST(InterruptibleSleep, AWaitBeyondTheClocksRangeLastsUntilTheStop) {
    CancelEvent cancel;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        cancel.set();
    });
    EXPECT_FALSE(interruptible_sleep(1e300, cancel)); // would be true had the deadline wrapped into the past
    stopper.join();
    CancelEvent set;
    set.set();
    EXPECT_TRUE(set.wait(1e300));
    EXPECT_TRUE(set.wait(static_cast<double>(INFINITY)));
}

struct ScaleCase {
    const char* label;
    double x, y;
    std::int64_t recorded_w, recorded_h, current_w, current_h;
    bool enabled;
    std::int64_t expected_x, expected_y;
};

class ScaleCoordinate : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleCoordinate, ScalesThenRoundsHalfToEven) {
    const ScaleCase& c = GetParam();
    EXPECT_EQ(scale_coordinate(c.x, c.y, c.recorded_w, c.recorded_h, c.current_w, c.current_h, c.enabled),
              (std::pair<std::int64_t, std::int64_t>{c.expected_x, c.expected_y}));
}

INSTANTIATE_TEST_SUITE_P(Table, ScaleCoordinate,
                         ::testing::Values(ScaleCase{"half_size", 400, 300, 800, 600, 400, 300, true, 200, 150},
                                           ScaleCase{"half_rounds_to_even_zero", 1, 1, 800, 600, 400, 300, true, 0, 0},
                                           ScaleCase{"one_and_half_to_two", 3, 3, 800, 600, 400, 300, true, 2, 2},
                                           ScaleCase{"grow", 3, 5, 400, 300, 600, 450, true, 4, 8},
                                           ScaleCase{"off_rounds_only", 2.5, 3.5, 800, 600, 1, 1, false, 2, 4},
                                           ScaleCase{"off_negative", -2.5, 0.5, 800, 600, 1, 1, false, -2, 0},
                                           ScaleCase{"zero_recorded_width", 2.5, 7, 0, 600, 400, 300, true, 2, 7}),
                         test::ByLabel());

TEST(ScaleCoordinate, ValuesThatCannotBeWholePixelsAreErrorsNotWrapArounds) {
    EXPECT_THROW(scale_coordinate(std::nan(""), 1, 1, 1, 1, 1, false), std::range_error);
    EXPECT_THROW(scale_coordinate(1, INFINITY, 1, 1, 1, 1, false), std::range_error);
    EXPECT_THROW(scale_coordinate(1e300, 1, 1, 1, 1, 1, false), std::range_error);
    EXPECT_THROW(scale_coordinate(std::nan(""), 1, 1, 1, 100, 1, true), std::range_error);
}

TEST(ScaleCoordinate, ScaledPositionsBeyond64BitsStopAtTheEndsOfTheRange) {
    using Pixel = std::pair<std::int64_t, std::int64_t>;
    EXPECT_EQ(scale_coordinate(1e18, -1e18, 1, 1, 100, 100, true), (Pixel{INT64_MAX, INT64_MIN}));
    EXPECT_EQ(scale_coordinate(9.2e18, -9.2e18, 1, 1, 1, 1, true), (Pixel{9200000000000000000, -9200000000000000000}));
    EXPECT_EQ(scale_coordinate(1e300, 5, 1, 1, 800, 600, true), (Pixel{INT64_MAX, 3000}));
}

TEST(ScaleEventCoordinates, UnscaledIntegersStayExact) {
    const MacroEvent move = {{"timestamp_ms", 0}, {"type", "mouse_move"}, {"x", 9007199254740993LL}, {"y", INT64_MIN}};
    const MacroEvent kept = scale_event_coordinates(move, 800, 600, 400, 300, false);
    EXPECT_EQ(kept["x"].get<std::int64_t>(), 9007199254740993LL);
    EXPECT_EQ(kept["y"].get<std::int64_t>(), INT64_MIN);
    MacroEvent too_big = move;
    too_big["x"] = std::uint64_t{1} << 63;
    EXPECT_THROW(scale_event_coordinates(too_big, 800, 600, 400, 300, false), std::range_error);
}

TEST(ScaleEventCoordinates, TouchesOnlyXAndYOfACopy) {
    const MacroEvent scroll = {{"timestamp_ms", 5}, {"type", "mouse_scroll"}, {"x", 400.5}, {"y", 300}, {"dx", 0.5},
                               {"dy", -1.0}};
    const MacroEvent before = scroll;
    const MacroEvent scaled = scale_event_coordinates(scroll, 800, 600, 400, 300, true);
    EXPECT_EQ(scroll, before);
    EXPECT_EQ(scaled.dump(), R"({"timestamp_ms":5,"type":"mouse_scroll","x":200,"y":150,"dx":0.5,"dy":-1.0})");

    const MacroEvent key = {{"timestamp_ms", 1}, {"type", "key_press"}, {"key", "a"}};
    EXPECT_EQ(scale_event_coordinates(key, 800, 600, 400, 300, true), key);
    const MacroEvent only_x = {{"timestamp_ms", 1}, {"x", 2.5}};
    EXPECT_EQ(scale_event_coordinates(only_x, 800, 600, 400, 300, true), only_x);
}

TEST(EnsurePositiveLoopCount, TruncatesAndKeepsAtLeastOne) {
    const std::pair<double, std::int64_t> cases[] = {{0, 1}, {-5, 1}, {1, 1}, {7, 7}, {2.9, 2}, {0.9, 1}, {NAN, 1}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(ensure_positive_loop_count(value), expected) << value;
    }
}

} // namespace
} // namespace korvel
