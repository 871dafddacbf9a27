// Playback timing and coordinate helpers.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "app/core/safety.h"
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
    const auto before = Clock::now();
    EXPECT_FALSE(interruptible_sleep(5, set)); // already set: no wait at all
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(1));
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
    const auto before = Clock::now();
    EXPECT_FALSE(interruptible_sleep(10, cancel));
    // Generous for a loaded machine, far below the 10 s asked for.
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(3));
    stopper.join();
    EXPECT_TRUE(cancel.is_set());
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
    EXPECT_THROW(scale_coordinate(1e18, 1, 1, 1, 100, 1, true), std::range_error);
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
