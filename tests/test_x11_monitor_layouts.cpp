// SPDX-License-Identifier: GPL-3.0-or-later
// A recording made on one monitor layout and played on others, with the real recorder and player on a private
// Xvfb whose monitors the test defines through RandR. Input comes from an independent XTest client, and a
// full-screen window on a connection of its own reports where every click lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "app/document/monitor_layout.h"
#include "app/engine/player.h"
#include "app/engine/recorder.h"
#include "tests/playback_waits.h"
#include "tests/test_support.h"
#include "tests/x11/input_observer.h"
#include "tests/x11/randr_monitors.h"
#include "tests/x11/xtest_injector.h"
#include "tests/x11/xvfb_environment.h"

namespace korvel {
namespace {

// Wide enough for two monitors side by side in every layout below: root coordinates are never negative.
[[maybe_unused]] auto* const xvfb =
    ::testing::AddGlobalTestEnvironment(new test::XvfbEnvironment({"-screen", "0", "2560x1024x24"}));

using test::ObservedEvent;
using test::PrintTo;
using test::RandrMonitor;

// Recorded on: a secondary monitor at the origin and the primary on its right.
const RandrMonitor RECORDED_SECONDARY{.name = "KORVEL-SECONDARY", .x = 0, .y = 0, .width = 640, .height = 480};
const RandrMonitor RECORDED_PRIMARY{
    .name = "KORVEL-PRIMARY", .x = 640, .y = 0, .width = 800, .height = 600, .primary = true};

enum class Role { Secondary, Primary };

// Where the injector clicks while recording: the corners and the middle of each monitor (never the top-left
// pixel of the screen, where the player's failsafe would stop the run).
struct Spot {
    Role role;
    int x;
    int y;
};
const std::vector<Spot> SPOTS = {
    {Role::Secondary, 5, 3},    {Role::Secondary, 320, 240}, {Role::Secondary, 639, 479},
    {Role::Secondary, 2, 470},  {Role::Primary, 641, 2},     {Role::Primary, 1040, 300},
    {Role::Primary, 1439, 599}, {Role::Primary, 700, 590},   {Role::Secondary, 100, 80},
};

const RandrMonitor& recorded(Role role) {
    return role == Role::Primary ? RECORDED_PRIMARY : RECORDED_SECONDARY;
}

Monitor as_monitor(const RandrMonitor& m) {
    return {m.x, m.y, m.width, m.height, 1.0, m.primary};
}

// The same relative spot on another monitor, pixel centre to pixel centre: worked out here from the two
// monitors, not by the product's mapping.
int same_spot(int p, int from, int from_size, int to, int to_size) {
    const double relative = (p - from + 0.5) * to_size / from_size - 0.5;
    return to + static_cast<int>(std::lround(relative));
}

std::string describe(const ObservedEvent& event) {
    return std::to_string(event.x) + "," + std::to_string(event.y);
}

// Counts the clicks the recorder publishes: once all the injected ones have come, the recording holds them
// and the moves before them.
class RecordedClicks : public test::PublishedEvents {
public:
    RecordedClicks() : PublishedEvents([](const MacroEvent& event) { return event["type"] == "mouse_click"; }) {}
};

using Finish = test::FinishNotice;

struct Played {
    std::optional<PlaybackOutcome> outcome;
    std::vector<ObservedEvent> presses;
    std::size_t buttons = 0;
};

class X11MonitorLayouts : public ::testing::Test {
protected:
    // Records the clicks at SPOTS on the recording layout, then takes that layout away again.
    void SetUp() override {
        {
            test::MonitorSet layout(observer.connection(), observer.root(), {RECORDED_SECONDARY, RECORDED_PRIMARY});
            RecordedClicks published;
            MacroRecorder recorder(platform::native_platform(), {}, published.callback());
            recorder.start();
            test::XTestInjector input;
            for (const Spot& spot : SPOTS) {
                input.move(spot.x, spot.y);
                input.fake(XCB_BUTTON_PRESS, 1);
                input.fake(XCB_BUTTON_RELEASE, 1);
            }
            input.sync();
            ASSERT_TRUE(published.wait_for(2 * SPOTS.size()));
            recorder.stop();
            macro = recorder.create_macro("layouts", RECORDED_PRIMARY.width, RECORDED_PRIMARY.height);
        }
        // With the defined monitors gone, the server's own monitor over the whole screen is back: no case
        // starts on another's layout.
        const std::vector<RandrMonitor> after = test::list_monitors(observer.connection(), observer.root());
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(std::tie(after[0].x, after[0].y, after[0].width, after[0].height), std::make_tuple(0, 0, 2560, 1024))
            << after[0].name;
        observer.take();
    }

    // Plays the recording on the real player to its end and returns how it ended and the button presses the
    // observer saw, once it has seen `buttons` presses and releases. The player's requests and the observer's
    // reads travel on different connections: wait for the count, not for a round trip.
    Played play(const MacroDocument& document, PlaybackOptions options, std::size_t buttons) {
        observer.warp_pointer(1280, 700); // away from the failsafe corner and from every spot
        observer.take();
        Played played;
        Finish finish;
        {
            MacroPlayer player(platform::native_platform(), document, options, nullptr, {}, finish.callback());
            player.start();
            EXPECT_TRUE(finish.wait());
            if (player.finish_notice_sent()) {
                played.outcome = player.outcome();
            }
        }
        const auto collect = [&] {
            for (const ObservedEvent& event : observer.take()) {
                if (event.kind == ObservedEvent::Kind::ButtonPress ||
                    event.kind == ObservedEvent::Kind::ButtonRelease) {
                    ++played.buttons;
                }
                if (event.kind == ObservedEvent::Kind::ButtonPress) {
                    played.presses.push_back(event);
                }
            }
        };
        // A limit that only catches a missing event.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        collect();
        while (played.buttons < buttons && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            collect();
        }
        return played;
    }

    test::InputObserver observer;
    MacroDocument macro;
};

TEST_F(X11MonitorLayouts, TheRecordingCarriesTheLayoutItStartedOnAndTheClicksWhereTheyWere) {
    const std::optional<MonitorLayout> layout = recorded_monitor_layout(macro);
    ASSERT_TRUE(layout.has_value());
    MonitorLayout sorted = *layout;
    std::sort(sorted.begin(), sorted.end(), [](const Monitor& a, const Monitor& b) { return a.x < b.x; });
    EXPECT_EQ(sorted, (MonitorLayout{as_monitor(RECORDED_SECONDARY), as_monitor(RECORDED_PRIMARY)}));

    std::vector<std::pair<int, int>> pressed;
    for (const MacroEvent& event : macro["events"]) {
        if (event["type"] == "mouse_click" && event["pressed"].get<bool>()) {
            pressed.emplace_back(event["x"].get<int>(), event["y"].get<int>());
        }
    }
    std::vector<std::pair<int, int>> injected;
    for (const Spot& spot : SPOTS) {
        injected.emplace_back(spot.x, spot.y);
    }
    EXPECT_EQ(pressed, injected);
}

struct ReplayCase {
    const char* label;
    // The desktop played on.
    std::vector<RandrMonitor> monitors;
    // The monitor of `monitors` where each recorded monitor's clicks must land.
    std::size_t secondary_lands_on;
    std::size_t primary_lands_on;
    bool accept_missing_monitors = false;
};

class X11MonitorReplay : public X11MonitorLayouts, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(X11MonitorReplay, EveryClickLandsOnTheSameRelativeSpotOfItsCounterpart) {
    const ReplayCase& c = GetParam();
    test::MonitorSet desktop(observer.connection(), observer.root(), c.monitors);
    const Played played = play(macro, {.accept_missing_monitors = c.accept_missing_monitors}, 2 * SPOTS.size());
    ASSERT_TRUE(played.outcome.has_value());
    EXPECT_EQ(played.outcome->end, PlaybackEnd::finished) << played.outcome->text;
    ASSERT_EQ(played.presses.size(), SPOTS.size());
    for (std::size_t i = 0; i < SPOTS.size(); ++i) {
        const Spot& spot = SPOTS[i];
        const RandrMonitor& from = recorded(spot.role);
        const RandrMonitor& to = c.monitors[spot.role == Role::Primary ? c.primary_lands_on : c.secondary_lands_on];
        const int x = same_spot(spot.x, from.x, from.width, to.x, to.width);
        const int y = same_spot(spot.y, from.y, from.height, to.y, to.height);
        const ObservedEvent& seen = played.presses[i];
        SCOPED_TRACE("recorded at " + std::to_string(spot.x) + "," + std::to_string(spot.y) + ", seen at " +
                     describe(seen) + ", expected near " + std::to_string(x) + "," + std::to_string(y));
        // Within a pixel where the size changed (rounding at a pixel centre may go either way), exact where
        // it did not.
        EXPECT_LE(std::abs(seen.x - x), from.width == to.width ? 0 : 1);
        EXPECT_LE(std::abs(seen.y - y), from.height == to.height ? 0 : 1);
        // An edge of the recorded monitor stays on the counterpart, never a pixel beyond it.
        EXPECT_TRUE(as_monitor(to).contains(seen.x, seen.y));
    }
}

RandrMonitor secondary(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height) {
    return {.name = "KORVEL-SECONDARY", .x = x, .y = y, .width = width, .height = height};
}
RandrMonitor primary(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height) {
    return {.name = "KORVEL-PRIMARY", .x = x, .y = y, .width = width, .height = height, .primary = true};
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, X11MonitorReplay,
    ::testing::Values(
        // Unchanged: every click where it was.
        ReplayCase{"same_layout", {secondary(0, 0, 640, 480), primary(640, 0, 800, 600)}, 0, 1},
        // The primary on the left now, the secondary on its right.
        ReplayCase{"swapped", {primary(0, 0, 800, 600), secondary(800, 0, 640, 480)}, 1, 0},
        // The primary where it was, the secondary moved to its other side.
        ReplayCase{"secondary_on_the_other_side", {primary(640, 0, 800, 600), secondary(1440, 0, 640, 480)}, 1, 0},
        // Both of other sizes and origins, one of them lower on the screen.
        ReplayCase{"both_resized", {secondary(0, 256, 1024, 768), primary(1024, 0, 1280, 1024)}, 0, 1},
        // The secondary gone, and the run told to play its clicks on the primary.
        ReplayCase{"one_monitor_accepted", {primary(300, 100, 1024, 768)}, 0, 0, true}),
    test::ByLabel());

// With a recorded monitor missing, the run refuses before its first input and says which monitor it lacks.
TEST_F(X11MonitorLayouts, AMissingMonitorRefusesBeforeAnyInput) {
    test::MonitorSet desktop(observer.connection(), observer.root(), {primary(300, 100, 1024, 768)});
    const Played played = play(macro, {}, 0);
    ASSERT_TRUE(played.outcome.has_value());
    EXPECT_EQ(played.outcome->end, PlaybackEnd::failed);
    EXPECT_EQ(played.outcome->text, "the macro was recorded on a monitor that this desktop lacks (640x480 at 0,0); "
                                    "its events would go to the primary monitor");

    // The player's connection is closed: a marker from another client, once the server has handled it, is all
    // the observer sees.
    test::XTestInjector marker;
    marker.move(1234, 567);
    marker.sync();
    const std::vector<ObservedEvent> seen = observer.take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, ObservedEvent::Kind::Motion);
    EXPECT_EQ(describe(seen[0]), "1234,567");
}

// A file from before layouts were saved plays on a changed desktop exactly as it always did.
TEST_F(X11MonitorLayouts, AFileWithoutALayoutPlaysItsPositionsUnchanged) {
    MacroDocument older = macro;
    older["metadata"].erase(std::string(MONITORS_MEMBER));
    ASSERT_FALSE(recorded_monitor_layout(older).has_value());
    test::MonitorSet desktop(observer.connection(), observer.root(),
                             {primary(0, 0, 800, 600), secondary(800, 0, 640, 480)});
    const Played played = play(older, {}, 2 * SPOTS.size());
    ASSERT_TRUE(played.outcome.has_value());
    EXPECT_EQ(played.outcome->end, PlaybackEnd::finished) << played.outcome->text;
    std::vector<std::string> seen;
    std::vector<std::string> recorded_at;
    for (std::size_t i = 0; i < played.presses.size(); ++i) {
        seen.push_back(describe(played.presses[i]));
    }
    for (const Spot& spot : SPOTS) {
        recorded_at.push_back(std::to_string(spot.x) + "," + std::to_string(spot.y));
    }
    EXPECT_EQ(seen, recorded_at);
}

} // namespace
} // namespace korvel
