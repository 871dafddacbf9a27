// SPDX-License-Identifier: GPL-3.0-or-later
// The preflight shown before a macro with a monitor layout plays on a desktop whose layout differs: where each
// monitor's events go, how many move, which need the primary monitor as a fallback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/monitor_layout.h"
#include "app/engine/monitor_preflight.h"

namespace korvel {
namespace {

MacroEvent click(std::int64_t ms, const MacroDocument& x, std::int64_t y) {
    return {{"timestamp_ms", ms}, {"type", "mouse_click"}, {"x", x}, {"y", y}, {"button", "left"}, {"pressed", true}};
}

// Recorded with a 1280x1024 monitor left of a 1920x1080 primary: two clicks on the left one, one on the
// primary (at a fraction), one in the gap below the left monitor, and keys, which have no position.
MacroDocument two_monitor_macro() {
    std::vector<MacroEvent> events = {
        click(0, -640, 512),
        click(10, -1, 0),
        click(20, 100.5, 7),
        click(30, -640, 1050),
        {{"timestamp_ms", 40}, {"type", "key_press"}, {"key", "a"}},
        {{"timestamp_ms", 50}, {"type", "key_release"}, {"key", "a"}},
    };
    MacroDocument macro = create_macro("two", 1920, 1080, events);
    set_monitor_layout(macro, {{-1280, 0, 1280, 1024, 1.0, false}, {0, 0, 1920, 1080, 1.0, true}});
    return macro;
}

TEST(MonitorPreflight, SaysWhereEachMonitorsEventsGoAndWhatMoves) {
    const MonitorLayout moved_right = {{0, 0, 1920, 1080, 1.5, true}, {1920, 0, 1280, 1024, 1.0, false}};
    const auto preflight = plan_monitor_preflight(two_monitor_macro(), moved_right);
    ASSERT_TRUE(preflight);
    EXPECT_TRUE(preflight->changed());
    EXPECT_FALSE(preflight->needs_fallback());
    EXPECT_EQ(preflight->events_on, (std::vector<std::size_t>{3, 1}));
    EXPECT_EQ(preflight->positioned_events, 4u);
    EXPECT_EQ(preflight->moved_events, 3u);
    // The click in the gap keeps its place relative to the left monitor, so it stays off every monitor.
    EXPECT_EQ(preflight->off_monitor_events, 1u);
    EXPECT_EQ(preflight_lines(*preflight),
              (std::vector<std::string>{
                  "Recorded on 2 monitors; this desktop has 2.",
                  "Monitor 1 (1280x1024 at -1280,0) -> monitor 2 (1280x1024 at 1920,0): 3 events",
                  "Monitor 2 (primary, 1920x1080 at 0,0) -> monitor 1 (primary, 1920x1080 at 0,0, 150 %): 1 event",
                  "3 of 4 events with a position move; 1 would land outside every monitor.",
              }));
}

TEST(MonitorPreflight, AMissingMonitorNeedsTheFallbackOnlyWhenEventsAreOnIt) {
    const MonitorLayout primary_only = {{0, 0, 2560, 1440, 1.0, true}};
    const auto gone = plan_monitor_preflight(two_monitor_macro(), primary_only);
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->needs_fallback());
    // The fallback puts the left monitor's events on the primary, but the one recorded below that monitor
    // stays below whatever it lands on.
    EXPECT_EQ(gone->off_monitor_events, 1u);
    const std::vector<std::string> lines = preflight_lines(*gone);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Recorded on 2 monitors; this desktop has 1.");
    EXPECT_EQ(lines[1], "Monitor 1 (1280x1024 at -1280,0) -> missing: its 3 events would go to the primary monitor");
    EXPECT_EQ(lines[3], "4 of 4 events with a position move; 1 would land outside every monitor.");

    // Nothing was done on the left monitor: losing it changes nothing that plays.
    MacroDocument primary_events = create_macro("one", 1920, 1080, {click(0, 10, 10), click(5, 1919, 1079)});
    set_monitor_layout(primary_events, {{-1280, 0, 1280, 1024, 1.0, false}, {0, 0, 1920, 1080, 1.0, true}});
    const auto unused = plan_monitor_preflight(primary_events, primary_only);
    ASSERT_TRUE(unused);
    EXPECT_TRUE(unused->changed());
    EXPECT_FALSE(unused->needs_fallback());
    EXPECT_EQ(preflight_lines(*unused)[1],
              "Monitor 1 (1280x1024 at -1280,0) -> missing: no event of the macro is on it");
}

TEST(MonitorPreflight, NothingToShowForTheSameLayoutAFileWithoutOneOrAnUnknownDesktop) {
    const MacroDocument macro = two_monitor_macro();
    // The same monitors listed in another order are the same layout.
    const auto same =
        plan_monitor_preflight(macro, {{0, 0, 1920, 1080, 1.0, true}, {-1280, 0, 1280, 1024, 1.0, false}});
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->changed());
    EXPECT_EQ(same->moved_events, 0u);
    EXPECT_EQ(preflight_lines(*same),
              (std::vector<std::string>{"The monitors are the same as when recorded (2 monitors)."}));

    EXPECT_FALSE(
        plan_monitor_preflight(create_macro("older", 1920, 1080, {click(0, 1, 1)}), {{0, 0, 800, 600, 1.0, true}}));
    EXPECT_FALSE(plan_monitor_preflight(macro, {}));
}

} // namespace
} // namespace korvel
