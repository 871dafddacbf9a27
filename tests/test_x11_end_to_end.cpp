// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder and the player on the real X11 backend, under a private Xvfb: input injected by an
// independent peer is recorded exactly, and a played macro is recorded back as itself.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/engine/player.h"
#include "app/engine/recorder.h"
#include "tests/playback_waits.h"
#include "tests/test_support.h"
#include "tests/x11/input_observer.h"
#include "tests/x11/xcb_reply.h"
#include "tests/x11/xtest_injector.h"
#include "tests/x11/xvfb_environment.h"

namespace korvel {
namespace {

[[maybe_unused]] auto* const xvfb = ::testing::AddGlobalTestEnvironment(new test::XvfbEnvironment);

using Json = nlohmann::ordered_json;

// Counts the events the recorder publishes other than pointer moves, whose number throttling decides. RECORD
// delivers a little after the fact, and each listener in its own order: once the count of clicks, scrolls and
// keys injected has come, every one of them (and each listener's moves before them) is in the recording.
class RecordedInput : public test::PublishedEvents {
public:
    RecordedInput() : PublishedEvents([](const MacroEvent& event) { return event["type"] != "mouse_move"; }) {}
};

// The events without their timestamps and without pointer moves, as short texts.
std::vector<std::string> describe(const std::vector<MacroEvent>& events) {
    std::vector<std::string> texts;
    for (const MacroEvent& event : events) {
        const std::string type = event["type"];
        if (type == "mouse_click") {
            texts.push_back(std::string(event["pressed"].get<bool>() ? "down " : "up ") +
                            event["button"].get<std::string>() + " " + event["x"].dump() + "," + event["y"].dump());
        } else if (type == "mouse_scroll") {
            texts.push_back("scroll " + event["dx"].dump() + " " + event["dy"].dump());
        } else if (type == "key_press" || type == "key_release") {
            texts.push_back((type == "key_press" ? "press " : "release ") + event["key"].get<std::string>());
        }
    }
    return texts;
}

void expect_non_decreasing(const std::vector<MacroEvent>& events) {
    for (std::size_t i = 1; i < events.size(); ++i) {
        EXPECT_LE(events[i - 1]["timestamp_ms"], events[i]["timestamp_ms"]) << i;
    }
}

TEST(X11EndToEnd, RecorderCapturesWhatAnIndependentPeerInjects) {
    test::InputObserver focus_window; // a window to type into; the pointer needs one to move on a bare server
    RecordedInput published;
    MacroRecorder recorder(platform::native_platform(), {.record_keyboard = true}, published.callback());
    recorder.start();
    const int status = std::system("xdotool mousemove 100 200 sleep 0.05 mousedown 1 mouseup 1 click 4 click 5 "
                                   "click 6 click 7 key a shift+a Return space F8 Escape");
    ASSERT_EQ(status, 0) << "xdotool failed";
    ASSERT_TRUE(published.wait_for(16));
    const std::vector<MacroEvent> events = recorder.stop();

    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front()["type"], "mouse_move");
    EXPECT_EQ(events.front()["x"], 100);
    EXPECT_EQ(events.front()["y"], 200);
    EXPECT_EQ(describe(events),
              (std::vector<std::string>{"down left 100,200", "up left 100,200", "scroll 0.0 1.0", "scroll 0.0 -1.0",
                                        "scroll -1.0 0.0", "scroll 1.0 0.0", "press a", "release a", "press Key.shift",
                                        // xdotool lets Shift up first; the release still names "A"
                                        "press A", "release Key.shift", "release A", "press Key.enter",
                                        "release Key.enter", "press Key.space", "release Key.space"}));
    expect_non_decreasing(events);
}

using Finish = test::FinishNotice;

MacroDocument sample_macro() {
    std::vector<MacroEvent> events = {
        {{"timestamp_ms", 0}, {"type", "mouse_move"}, {"x", 300}, {"y", 300}},
        {{"timestamp_ms", 40}, {"type", "mouse_click"}, {"x", 310}, {"y", 320}, {"button", "left"}, {"pressed", true}},
        {{"timestamp_ms", 60}, {"type", "mouse_click"}, {"x", 310}, {"y", 320}, {"button", "left"}, {"pressed", false}},
        {{"timestamp_ms", 80}, {"type", "mouse_click"}, {"x", 311}, {"y", 320}, {"button", "right"}, {"pressed", true}},
        {{"timestamp_ms", 90},
         {"type", "mouse_click"},
         {"x", 311},
         {"y", 320},
         {"button", "right"},
         {"pressed", false}},
        {{"timestamp_ms", 100}, {"type", "mouse_scroll"}, {"x", 311}, {"y", 320}, {"dx", 0.0}, {"dy", -1.0}},
        {{"timestamp_ms", 110}, {"type", "mouse_scroll"}, {"x", 311}, {"y", 320}, {"dx", 1.0}, {"dy", 0.0}},
        {{"timestamp_ms", 120}, {"type", "key_press"}, {"key", "a"}},
        {{"timestamp_ms", 130}, {"type", "key_release"}, {"key", "a"}},
        {{"timestamp_ms", 140}, {"type", "key_press"}, {"key", "Key.shift"}},
        // As recorded: with Shift held the key's text is the capital.
        {{"timestamp_ms", 150}, {"type", "key_press"}, {"key", "B"}},
        {{"timestamp_ms", 160}, {"type", "key_release"}, {"key", "B"}},
        {{"timestamp_ms", 170}, {"type", "key_release"}, {"key", "Key.shift"}},
        {{"timestamp_ms", 180}, {"type", "key_press"}, {"key", "Key.enter"}},
        {{"timestamp_ms", 190}, {"type", "key_release"}, {"key", "Key.enter"}},
    };
    return create_macro("sample", 1280, 1024, events);
}

TEST(X11EndToEnd, APlayedMacroIsRecordedBackAsItself) {
    test::InputObserver focus_window;
    RecordedInput published;
    MacroRecorder recorder(platform::native_platform(), {.record_keyboard = true}, published.callback());
    recorder.start();
    Finish finish;
    MacroPlayer player(platform::native_platform(), sample_macro(), {.speed = 2.0}, nullptr, {}, finish.callback());
    player.start();
    ASSERT_TRUE(finish.wait());
    EXPECT_EQ(*finish.notice, (std::pair<bool, std::string>{true, "Playback finished"}));
    ASSERT_TRUE(published.wait_for(14));
    const auto events = recorder.stop();

    EXPECT_EQ(describe(events),
              (std::vector<std::string>{"down left 310,320", "up left 310,320", "down right 311,320",
                                        "up right 311,320", "scroll 0.0 -1.0", "scroll 1.0 0.0", "press a", "release a",
                                        "press Key.shift", "press B", "release B", "release Key.shift",
                                        "press Key.enter", "release Key.enter"}));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front()["type"], "mouse_move");
    EXPECT_EQ(events.front()["x"], 300);
    expect_non_decreasing(events);
    // Nothing is left held down.
    for (const std::uint8_t byte : focus_window.keys_down()) {
        EXPECT_EQ(byte, 0);
    }
}

// Started by a shortcut such as Ctrl+Alt+P, a playback waits until the user has let go of Ctrl and Alt: the
// server's own state on the replayed key shows neither.
TEST(X11EndToEnd, APlaybackStartedUnderTheUsersModifiersTypesWithoutThem) {
    test::InputObserver observer;
    test::XTestInjector user;
    const xcb_keycode_t ctrl = user.keycode_of(XKB_KEY_Control_L);
    const xcb_keycode_t alt = user.keycode_of(XKB_KEY_Alt_L);
    ASSERT_NE(ctrl, 0);
    ASSERT_NE(alt, 0);
    user.fake(XCB_KEY_PRESS, ctrl);
    user.fake(XCB_KEY_PRESS, alt);
    user.sync();
    const std::vector<MacroEvent> events = {
        {{"timestamp_ms", 0}, {"type", "key_press"}, {"key", "a"}},
        {{"timestamp_ms", 10}, {"type", "key_release"}, {"key", "a"}},
    };
    Finish finish;
    MacroPlayer player(platform::native_platform(), create_macro("typed", 1280, 1024, events),
                       {.wait_for_released_modifiers = true}, nullptr, {}, finish.callback());
    player.start();
    // A while with the keys held: a player that did not wait would have typed by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        std::lock_guard lock(finish.mutex);
        EXPECT_FALSE(finish.notice.has_value());
    }
    user.fake(XCB_KEY_RELEASE, alt);
    user.fake(XCB_KEY_RELEASE, ctrl);
    user.sync();
    ASSERT_TRUE(finish.wait());
    EXPECT_EQ(finish.notice->second, "Playback finished");

    constexpr std::uint16_t CONTROL_MASK = 0x4;
    constexpr std::uint16_t MOD1_MASK = 0x8;
    bool released_first = false;
    bool typed = false;
    for (const test::ObservedEvent& event : observer.take()) {
        if (event.kind == test::ObservedEvent::Kind::KeyRelease && event.detail == ctrl) {
            released_first = !typed;
        }
        if (event.kind == test::ObservedEvent::Kind::KeyPress && event.keysym == XKB_KEY_a) {
            typed = true;
            EXPECT_EQ(event.state & (CONTROL_MASK | MOD1_MASK), 0) << "state " << event.state;
        }
    }
    EXPECT_TRUE(typed);
    EXPECT_TRUE(released_first);
}

// A pause in the middle of a gap: nothing reaches the server while it holds, and after it each later move comes
// at its recorded moment plus the time paused, as an independent client sees them arrive. The bounds are wide
// (a busy machine); a player that forgot the pause would be two seconds early, one that played the whole gap
// again after it a second late.
TEST(X11EndToEnd, APauseKeepsTheRestOfTheGapAndTheScheduleAfterIt) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    test::InputObserver observer;
    const std::vector<MacroEvent> events = {
        {{"timestamp_ms", 0}, {"type", "mouse_move"}, {"x", 300}, {"y", 300}},
        {{"timestamp_ms", 1500}, {"type", "mouse_move"}, {"x", 400}, {"y", 300}},
        {{"timestamp_ms", 2500}, {"type", "mouse_move"}, {"x", 500}, {"y", 300}},
    };
    Finish finish;
    MacroPlayer player(platform::native_platform(), create_macro("paced", 1280, 1024, events), {}, nullptr, {},
                       finish.callback());
    // When each move to x reached the observer, polled every few milliseconds.
    std::map<int, Clock::time_point> arrived;
    const auto poll_until = [&](const std::function<bool()>& done, Clock::time_point limit) {
        while (!done() && Clock::now() < limit) {
            for (const test::ObservedEvent& event : observer.take()) {
                if (event.kind == test::ObservedEvent::Kind::Motion && !arrived.contains(event.x)) {
                    arrived[event.x] = Clock::now();
                }
            }
            std::this_thread::sleep_for(milliseconds(2));
        }
    };
    const Clock::time_point start = Clock::now();
    player.start();
    poll_until([&] { return arrived.contains(300); }, start + std::chrono::seconds(20));
    ASSERT_TRUE(arrived.contains(300));
    poll_until([] { return false; }, arrived[300] + milliseconds(1000));
    player.pause();
    const Clock::time_point paused_at = Clock::now();
    poll_until([] { return false; }, paused_at + milliseconds(2000));
    EXPECT_FALSE(arrived.contains(400)) << "a move came while paused";
    player.resume();
    const Clock::duration paused = Clock::now() - paused_at;
    poll_until([&] { return arrived.contains(500); }, Clock::now() + std::chrono::seconds(20));
    ASSERT_TRUE(finish.wait());
    ASSERT_TRUE(arrived.contains(400) && arrived.contains(500));
    for (const auto& [x, due_ms] : {std::pair{400, 1500}, std::pair{500, 2500}}) {
        const auto late =
            std::chrono::duration_cast<milliseconds>(arrived[x] - (arrived[300] + milliseconds(due_ms) + paused));
        EXPECT_GE(late.count(), -150) << "move to " << x;
        EXPECT_LE(late.count(), 600) << "move to " << x;
    }
}

// Holds the server for another client: while it is held, the server handles nothing the player sends.
class ServerGrab {
public:
    ServerGrab() : _connection(xcb_connect(nullptr, nullptr)) {
        xcb_grab_server(_connection);
        round_trip(); // the grab is in force from here
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;
    ~ServerGrab() {
        xcb_ungrab_server(_connection);
        round_trip();
        xcb_disconnect(_connection);
    }

private:
    void round_trip() {
        const test::Reply<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(_connection, xcb_get_input_focus(_connection), nullptr));
    }
    xcb_connection_t* _connection;
};

// The timing report against the server's own clock: 1,000 moves 4 ms apart at 2x, and another client holding the
// server for 300 ms early in the run, so that there is real lateness to report. The observer's lateness of each
// move is its arrival by the server's clock less its played moment, counted from the least late move (the
// player's start is not visible from outside, and most moves are on time). Where they can differ: a move whose
// dispatch had begun when the hold came counts as on time in the report (it measures the start of each dispatch)
// and the next one as late by the hold less a played gap; the server's clock counts whole milliseconds; and a
// busy machine may let the server handle a single move late. A report that missed the hold, mixed up its figures
// or measured the speed wrong is off by far more.
TEST(X11EndToEnd, TheTimingReportAgreesWithTheServersClock) {
    constexpr int MOVES = 1000;
    constexpr double SPEED = 2.0;
    constexpr double PLAYED_GAP_MS = 4 / SPEED;
    constexpr double SINGLE_MOVE_MS = 12; // the clock's rounding and the server's handling of one move
    test::InputObserver observer;
    std::vector<MacroEvent> events;
    for (int i = 0; i < MOVES; ++i) {
        events.push_back({{"timestamp_ms", 4 * i}, {"type", "mouse_move"}, {"x", 100 + i}, {"y", 300 + i % 2}});
    }
    Finish finish;
    MacroPlayer player(platform::native_platform(), create_macro("timed", 1280, 1024, events), {.speed = SPEED},
                       nullptr, {}, finish.callback());
    std::vector<test::ObservedEvent> seen;
    const auto take_moves = [&] {
        for (test::ObservedEvent& event : observer.take()) {
            if (event.kind == test::ObservedEvent::Kind::Motion) {
                seen.push_back(event);
            }
        }
    };
    player.start();
    // Held once the run is under way, with most of it still to come.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while ((seen.empty() || seen.back().x < 150) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        take_moves();
    }
    ASSERT_FALSE(seen.empty());
    {
        const ServerGrab grab;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(finish.wait());
    ASSERT_EQ(finish.notice->second, "Playback finished");
    while (seen.size() < MOVES && std::chrono::steady_clock::now() < give_up) {
        take_moves();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(seen.size(), MOVES);

    // The observer's lateness of each move in milliseconds; the move's index is in its x.
    std::vector<double> lateness;
    for (const test::ObservedEvent& event : seen) {
        const int i = event.x - 100;
        lateness.push_back(static_cast<double>(event.server_time - seen.front().server_time) - 4 * i / SPEED);
    }
    const double least = *std::min_element(lateness.begin(), lateness.end());
    for (double& value : lateness) {
        value -= least;
    }
    const double last = lateness.back();
    const double observed_speed = 4.0 * (MOVES - 1) / (seen.back().server_time - seen.front().server_time);
    std::sort(lateness.begin(), lateness.end());
    // Nearest rank, as the report takes them.
    const double median = lateness[MOVES / 2 - 1];
    const double p99 = lateness[MOVES * 99 / 100 - 1];
    const double worst = lateness.back();
    ASSERT_GE(worst, 250) << "the hold on the server did not delay the run";

    const PlaybackReport report = player.report();
    EXPECT_EQ(report.events, MOVES);
    EXPECT_NEAR(report.median_lateness_ms, median, 2.0);
    // The report's buckets are 1.1 % wide at this lateness.
    EXPECT_NEAR(report.p99_lateness_ms, p99, PLAYED_GAP_MS + SINGLE_MOVE_MS + p99 * 0.012);
    EXPECT_NEAR(report.worst_lateness_ms, worst, PLAYED_GAP_MS + SINGLE_MOVE_MS);
    EXPECT_NEAR(report.drift_ms, last, SINGLE_MOVE_MS);
    ASSERT_TRUE(report.achieved_speed.has_value());
    // The moves are 2 s apart end to end.
    EXPECT_NEAR(*report.achieved_speed, observed_speed, SPEED * 2 * SINGLE_MOVE_MS / 2000);
    EXPECT_NEAR(observed_speed, SPEED, SPEED * 2 * SINGLE_MOVE_MS / 2000) << "the schedule made up for the hold";
}

TEST(X11EndToEnd, ThePointerInTheTopLeftCornerStopsThePlaybackAndInjectsNothing) {
    test::InputObserver focus_window;
    focus_window.warp_pointer(0, 0);
    Finish finish;
    std::vector<MacroEvent> events = {{{"timestamp_ms", 0}, {"type", "key_press"}, {"key", "a"}},
                                      {{"timestamp_ms", 0}, {"type", "key_release"}, {"key", "a"}}};
    MacroPlayer player(platform::native_platform(), create_macro("corner", 1280, 1024, events), {}, nullptr, {},
                       finish.callback());
    player.start();
    ASSERT_TRUE(finish.wait());
    EXPECT_FALSE(finish.notice->first);
    EXPECT_TRUE(finish.notice->second.starts_with("X11 XTest failsafe triggered: ")) << finish.notice->second;
    focus_window.pointer_position(); // a round trip: anything injected has arrived by now
    for (const auto& seen : focus_window.take()) {
        EXPECT_NE(seen.kind, test::ObservedEvent::Kind::KeyPress);
    }
}

// The observed button presses and releases, as "+8 400,300" and "-8 400,300".
std::vector<std::string> buttons_seen(const std::vector<test::ObservedEvent>& events) {
    std::vector<std::string> seen;
    for (const test::ObservedEvent& event : events) {
        using Kind = test::ObservedEvent::Kind;
        if (event.kind == Kind::ButtonPress || event.kind == Kind::ButtonRelease) {
            seen.push_back((event.kind == Kind::ButtonPress ? "+" : "-") + std::to_string(event.detail) + " " +
                           std::to_string(event.x) + "," + std::to_string(event.y));
        }
    }
    return seen;
}

// Plays a macro on the real synthesizer to its end; returns the button presses and releases the observer saw,
// once it has seen as many as expected. The synthesizer's last request and the observer's reads travel on
// different connections, so the server may handle them in either order: wait for the count, not a round trip.
std::vector<std::string> buttons_played(const MacroDocument& macro, test::InputObserver& observer,
                                        std::size_t expected) {
    observer.take();
    Finish finish;
    MacroPlayer player(platform::native_platform(), macro, {}, nullptr, {}, finish.callback());
    player.start();
    EXPECT_TRUE(finish.wait());
    if (finish.notice) {
        EXPECT_EQ(*finish.notice, (std::pair<bool, std::string>{true, "Playback finished"}));
    }
    std::vector<std::string> seen;
    // A limit that only catches a missing event.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (seen.size() < expected && std::chrono::steady_clock::now() < give_up) {
        observer.pointer_position(); // a round trip, so the reads below see what has arrived
        for (std::string& button : buttons_seen(observer.take())) {
            seen.push_back(std::move(button));
        }
        if (seen.size() < expected) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    observer.pointer_position();
    for (std::string& button : buttons_seen(observer.take())) {
        seen.push_back(std::move(button)); // anything beyond the count still shows in the comparison
    }
    return seen;
}

// Thumb clicks from another program are recorded, saved, loaded and replayed as the same buttons at the same
// places, as a receiving window sees them.
TEST(X11EndToEnd, SideButtonsAreRecordedSavedAndReplayedAsThemselves) {
    test::InputObserver observer;
    test::XTestInjector input;
    RecordedInput published;
    MacroRecorder recorder(platform::native_platform(), {.record_mouse_movement = false}, published.callback());
    recorder.start();
    input.move(400, 300);
    input.fake(XCB_BUTTON_PRESS, 8);
    input.fake(XCB_BUTTON_RELEASE, 8);
    input.move(420, 330);
    input.fake(XCB_BUTTON_PRESS, 9);
    input.fake(XCB_BUTTON_RELEASE, 9);
    input.sync();
    ASSERT_TRUE(published.wait_for(4));
    recorder.stop();
    const std::vector<std::string> injected = {"+8 400,300", "-8 400,300", "+9 420,330", "-9 420,330"};
    observer.pointer_position(); // the injector's sync has passed: a round trip brings the observer's events
    ASSERT_EQ(buttons_seen(observer.take()), injected);

    test::TempDir folder;
    save_macro(folder / "thumbs.json", recorder.create_macro("thumbs", 1280, 1024));
    const MacroDocument loaded = load_macro(folder / "thumbs.json");
    std::vector<std::string> recorded;
    for (const MacroEvent& event : loaded["events"]) {
        recorded.push_back(event["button"].get<std::string>() + " " + event.value("side_button", "none") + " " +
                           event["x"].dump() + "," + event["y"].dump());
    }
    EXPECT_EQ(recorded, (std::vector<std::string>{"unknown back 400,300", "unknown back 400,300",
                                                  "unknown forward 420,330", "unknown forward 420,330"}));

    observer.warp_pointer(640, 512);
    EXPECT_EQ(buttons_played(loaded, observer, injected.size()), injected);
}

// A file from before side buttons were named: its unknown clicks are passed over and the rest plays.
TEST(X11EndToEnd, AnOlderFileWithUnknownButtonsPlaysToItsEnd) {
    test::InputObserver observer;
    observer.warp_pointer(640, 512);
    const std::vector<MacroEvent> events = {
        {{"timestamp_ms", 0},
         {"type", "mouse_click"},
         {"x", 400},
         {"y", 300},
         {"button", "unknown"},
         {"pressed", true}},
        {{"timestamp_ms", 10},
         {"type", "mouse_click"},
         {"x", 400},
         {"y", 300},
         {"button", "unknown"},
         {"pressed", false}},
        {{"timestamp_ms", 20}, {"type", "mouse_click"}, {"x", 410}, {"y", 310}, {"button", "left"}, {"pressed", true}},
        {{"timestamp_ms", 30}, {"type", "mouse_click"}, {"x", 410}, {"y", 310}, {"button", "left"}, {"pressed", false}},
    };
    const std::vector<std::string> expected = {"+1 410,310", "-1 410,310"};
    EXPECT_EQ(buttons_played(create_macro("older", 1280, 1024, events), observer, expected.size()), expected);
}

TEST(X11EndToEnd, WithoutADisplayRecordingAndPlaybackFailWithAClearText) {
    const std::string display = std::getenv("DISPLAY");
    ::setenv("DISPLAY", ":987", 1);
    MacroRecorder recorder(platform::native_platform());
    try {
        recorder.start();
        ADD_FAILURE() << "started without a display";
    } catch (const platform::PlatformError& error) {
        EXPECT_NE(std::string(error.what()).find(":987"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(recorder.is_recording());
    EXPECT_THROW(MacroPlayer(platform::native_platform(), sample_macro(), {}), platform::PlatformError);
    ::setenv("DISPLAY", display.c_str(), 1);
}

} // namespace
} // namespace korvel
