// SPDX-License-Identifier: GPL-3.0-or-later
// Which monitor answers to which between the layout a macro was recorded on and the one it plays on, and
// where recorded positions land.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "app/engine/monitor_mapping.h"
#include "tests/test_support.h"

namespace korvel {
namespace {

using test::PrintTo;
using Point = std::pair<std::int64_t, std::int64_t>;
using Counterparts = std::vector<std::optional<std::size_t>>;

Monitor primary(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, double scale = 1.0) {
    return {x, y, w, h, scale, true};
}
Monitor other(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, double scale = 1.0) {
    return {x, y, w, h, scale, false};
}

struct LayoutCase {
    const char* label;
    MonitorLayout recorded;
    MonitorLayout current;
    Counterparts counterparts;
    // Recorded positions and where they must land.
    std::vector<std::pair<Point, Point>> positions;
};

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, MatchMonitorsAndLandOnTheSameRelativeSpot) {
    const LayoutCase& c = GetParam();
    const MonitorMapping mapping(c.recorded, c.current);
    EXPECT_FALSE(mapping.is_identity());
    EXPECT_EQ(mapping.counterparts(), c.counterparts);
    for (const auto& [from, to] : c.positions) {
        EXPECT_EQ(mapping.map(from.first, from.second), to) << from.first << "," << from.second;
    }
}

// Recorded: a 1920x1080 primary at the origin with a 1280x1024 monitor on its left (negative origin).
const MonitorLayout LEFT_AND_PRIMARY = {other(-1280, 0, 1280, 1024), primary(0, 0, 1920, 1080)};

INSTANTIATE_TEST_SUITE_P(
    Table, Layouts,
    ::testing::Values(
        // The secondary moved from the left to the right: same relative spots, new origin.
        LayoutCase{"secondary_moved_right",
                   LEFT_AND_PRIMARY,
                   {primary(0, 0, 1920, 1080), other(1920, 0, 1280, 1024)},
                   {1, 0},
                   {{{-1280, 0}, {1920, 0}}, {{-1, 1023}, {3199, 1023}}, {{-640, 512}, {2560, 512}}, {{5, 7}, {5, 7}}}},
        // The primary on the right now, the other on its left, both listed the other way round.
        LayoutCase{"listed_the_other_way",
                   {primary(0, 0, 1920, 1080), other(1920, 0, 1280, 1024)},
                   {other(-1280, -200, 1280, 1024), primary(0, 0, 1920, 1080)},
                   {1, 0},
                   {{{1920, 0}, {-1280, -200}}, {{3199, 1023}, {-1, 823}}, {{100, 100}, {100, 100}}}},
        // A primary of another size: pixel centres scale, edges stay edges.
        LayoutCase{"primary_resized",
                   {primary(0, 0, 1920, 1080)},
                   {primary(0, 0, 1280, 720)},
                   {0},
                   {{{0, 0}, {0, 0}}, {{1919, 1079}, {1279, 719}}, {{960, 540}, {640, 360}}, {{3, 3}, {2, 2}}}},
        // Mixed scale factors: physical pixels map by relative spot whatever the factor. The last of 1920
        // pixels covers two of 3840: its centre falls between them and lands on the even one.
        LayoutCase{"mixed_scales",
                   {primary(0, 0, 2880, 1800, 1.5), other(2880, 0, 1920, 1080, 1.0)},
                   {primary(0, 0, 1920, 1200, 1.0), other(-3840, 0, 3840, 2160, 2.0)},
                   {0, 1},
                   {{{1440, 900}, {960, 600}}, {{2880 + 960, 540}, {-3840 + 1920, 1080}}, {{4799, 1079}, {-2, 2158}}}},
        // Three monitors recorded, two now: the size that is unique on both sides still finds its monitor,
        // the other is missing and goes to the primary.
        LayoutCase{"one_missing_found_by_size",
                   {other(-1280, 0, 1280, 1024), primary(0, 0, 1920, 1080), other(1920, 0, 2560, 1440)},
                   {primary(0, 0, 1920, 1080), other(1920, 0, 2560, 1440)},
                   {std::nullopt, 0, 1},
                   {{{-640, 512}, {960, 540}}, {{3200, 720}, {3200, 720}}}},
        // One monitor now: the recorded secondary has no counterpart.
        LayoutCase{"down_to_one",
                   LEFT_AND_PRIMARY,
                   {primary(0, 0, 1920, 1080)},
                   {std::nullopt, 0},
                   {{{-1280, 0}, {0, 0}}, {{10, 10}, {10, 10}}}}),
    test::ByLabel());

TEST(MonitorMapping, TheSameMonitorsInAnyOrderAreTheIdentity) {
    const MonitorLayout swapped = {LEFT_AND_PRIMARY[1], LEFT_AND_PRIMARY[0]};
    const MonitorMapping mapping(LEFT_AND_PRIMARY, swapped);
    EXPECT_TRUE(mapping.is_identity());
    EXPECT_TRUE(mapping.missing().empty());
    EXPECT_EQ(mapping.map(-5000, 99999), (Point{-5000, 99999}));
    // A scale factor that changed is a different layout, though no pixel moves.
    MonitorLayout rescaled = LEFT_AND_PRIMARY;
    rescaled[1].scale = 1.25;
    EXPECT_FALSE(MonitorMapping(LEFT_AND_PRIMARY, rescaled).is_identity());
}

TEST(MonitorMapping, MissingMonitorsAreListedForTheCallerToAsk) {
    const MonitorMapping mapping(LEFT_AND_PRIMARY, {primary(0, 0, 1920, 1080)});
    EXPECT_EQ(mapping.missing(), (std::vector<std::size_t>{0}));
}

TEST(MonitorMapping, PositionsBetweenMonitorsGoByTheNearestAndStayInRange) {
    // A gap between the two recorded monitors: x 1920..1999 lies on neither.
    const MonitorMapping mapping({primary(0, 0, 1920, 1080), other(2000, 0, 1000, 1000)},
                                 {primary(0, 0, 1920, 1080), other(1920, 0, 1000, 1000)});
    EXPECT_EQ(mapping.recorded_monitor_of(1930, 10), 0u);
    EXPECT_EQ(mapping.recorded_monitor_of(1990, 10), 1u);
    EXPECT_EQ(mapping.map(1990, 10), (Point{1910, 10}));
    EXPECT_FALSE(mapping.on_a_monitor(5000, 10));
    // Extreme positions saturate instead of wrapping around.
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const MonitorMapping halved({primary(0, 0, 2000, 2000)}, {primary(0, 0, 1000, 1000)});
    EXPECT_EQ(halved.map(max, min), (Point{max / 2 + 1, min / 2}));
}

} // namespace
} // namespace korvel
