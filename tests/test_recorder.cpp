// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder on the fake platform: filters, naming, life cycle, failure paths and ordering across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/document/json_writer.h"
#include "app/document/monitor_layout.h"
#include "app/engine/own_window_area.h"
#include "app/engine/recorder.h"
#include "app/platform/fake/fake_platform.h"
#include "tests/test_support.h"

namespace korvel {
namespace {

using platform::KeyReport;
using platform::fake::FakePlatform;
using test::PrintTo;

// A clock that moves only when the test says so.
class ManualClock {
public:
    void set_ms(std::int64_t ms) { _ms = ms; }
    MonotonicClock function() {
        return
            [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(1000000 + _ms.load())); };
    }

private:
    std::atomic<std::int64_t> _ms{0};
};

class RecorderTest : public ::testing::Test {
protected:
    std::unique_ptr<MacroRecorder> make(RecorderOptions options = {}) {
        return std::make_unique<MacroRecorder>(
            platform, options, [this](const MacroEvent& event) { published.push_back(event); },
            [this](const std::string& status) { statuses.push_back(status); }, clock.function());
    }

    FakePlatform platform;
    ManualClock clock;
    std::vector<MacroEvent> published;
    std::vector<std::string> statuses;
};

struct Move {
    std::int64_t ms;
    double x;
    double y;
};

struct FilterCase {
    const char* label;
    std::vector<Move> moves;
    std::vector<Move> recorded;
};

class MoveFilter : public RecorderTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(MoveFilter, RecordsOnlyMovesFarEnoughInTimeAndSpaceFromTheLastRecordedOne) {
    auto recorder = make();
    recorder->start();
    for (const Move& move : GetParam().moves) {
        clock.set_ms(move.ms);
        platform.pointer()->move(move.x, move.y);
    }
    std::vector<MacroEvent> expected;
    for (const Move& move : GetParam().recorded) {
        expected.push_back(MacroEvent{{"timestamp_ms", move.ms},
                                      {"type", "mouse_move"},
                                      {"x", static_cast<std::int64_t>(move.x)},
                                      {"y", static_cast<std::int64_t>(move.y)}});
    }
    EXPECT_EQ(recorder->stop(), expected);
    EXPECT_EQ(published, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MoveFilter,
    ::testing::Values(
        FilterCase{"first_move_always", {{0, 7, 7}}, {{0, 7, 7}}},
        FilterCase{"too_soon_wherever", {{100, 500, 500}, {124, 900, 900}}, {{100, 500, 500}}},
        FilterCase{"two_pixels_on_x", {{100, 500, 500}, {125, 502, 500}}, {{100, 500, 500}, {125, 502, 500}}},
        FilterCase{"two_pixels_on_y", {{100, 500, 500}, {125, 500, 498}}, {{100, 500, 500}, {125, 500, 498}}},
        FilterCase{"one_pixel_on_both", {{100, 500, 500}, {125, 501, 501}}, {{100, 500, 500}}},
        FilterCase{"dropped_is_no_reference",
                   {{0, 500, 500}, {30, 501, 500}, {60, 502, 500}},
                   {{0, 500, 500}, {60, 502, 500}}},
        FilterCase{"fractions_truncate", {{0, 10.9, -3.7}}, {{0, 10, -3}}}),
    test::ByLabel());

TEST_F(RecorderTest, WithoutMovementRecordingClicksAndScrollsStillCount) {
    auto recorder = make({.record_keyboard = false, .record_mouse_movement = false});
    recorder->start();
    platform.pointer()->move(5, 5);
    platform.pointer()->click(5.5, 6, "Button.middle", true);
    platform.pointer()->click(5, 6, "Button.button8", false);
    platform.pointer()->scroll(5, 6, 0, -1);
    const auto events = recorder->stop();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].dump(),
              R"({"timestamp_ms":0,"type":"mouse_click","x":5,"y":6,"button":"middle","pressed":true})");
    EXPECT_EQ(events[1]["button"], "unknown");
    EXPECT_EQ(events[1]["pressed"], false);
    // Scroll amounts are fractional numbers even when whole, and stay so in the file.
    EXPECT_NE(write_json(events[2], "\n").find("\"dx\": 0.0,\n  \"dy\": -1.0"), std::string::npos)
        << write_json(events[2], "\n");
}

// Thumb buttons keep "unknown" for readers that know only four buttons, and say which they were beside it.
TEST_F(RecorderTest, SideButtonsAreRecordedAsUnknownWithTheirSideButton) {
    auto recorder = make({.record_mouse_movement = false});
    recorder->start();
    platform.pointer()->click(7, 8, "Button.back", true);
    platform.pointer()->click(7, 8, "Button.back", false);
    platform.pointer()->click(9, 10, "Button.forward", true);
    platform.pointer()->click(9, 10, "Button.button12", true);
    const auto events = recorder->stop();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].dump(), R"({"timestamp_ms":0,"type":"mouse_click","x":7,"y":8,"button":"unknown",)"
                                R"("pressed":true,"side_button":"back"})");
    EXPECT_EQ(events[1]["side_button"], "back");
    EXPECT_EQ(events[1]["pressed"], false);
    EXPECT_EQ(events[2]["side_button"], "forward");
    EXPECT_EQ(events[3]["button"], "unknown");
    EXPECT_FALSE(events[3].contains("side_button"));
    // They pass the document's checks and are written to the file.
    EXPECT_EQ(recorder->create_macro("thumbs", 100, 100)["events"][2]["side_button"], "forward");
}

// The layout the recording started on goes into the document, so that playback can find each position's
// monitor; a layout that a file could not hold is left out rather than making the recording invalid.
TEST_F(RecorderTest, TheDocumentCarriesTheMonitorLayoutTheRecordingStartedOn) {
    const MonitorLayout layout = {{-1280, 0, 1280, 1024, 1.0, false}, {0, 0, 2560, 1440, 1.5, true}};
    platform.synthesizer().set_monitors(layout);
    auto recorder = make();
    recorder->start();
    platform.synthesizer().set_monitors({{0, 0, 800, 600, 1.0, true}}); // changed while recording
    platform.pointer()->click(-10, 20, "Button.left", true);
    recorder->stop();
    const MacroDocument document = recorder->create_macro("two", 2560, 1440);
    EXPECT_EQ(recorded_monitor_layout(document), layout);
    EXPECT_NO_THROW(validate_macro(document));

    platform.synthesizer().set_monitors({{0, 0, 0, 600, 1.0, true}});
    recorder->start();
    recorder->stop();
    const MacroDocument without = recorder->create_macro("none", 800, 600);
    EXPECT_FALSE(without["metadata"].contains("monitors")) << without["metadata"].dump();
    EXPECT_NO_THROW(validate_macro(without));
}

// END REC takes the recording from the recorder rather than copying it: the same document as create_macro,
// events kept whole included, and the recorder left with nothing.
TEST_F(RecorderTest, TakingTheMacroHandsOverTheEventsAndLeavesNone) {
    platform.synthesizer().set_monitors({{0, 0, 800, 600, 1.0, true}});
    auto recorder = make({.record_keyboard = true});
    recorder->start();
    platform.pointer()->move(5, 6);
    platform.pointer()->click(7, 8, "Button.back", true); // kept whole: it carries its side button
    platform.keyboard()->press("a", "a");
    recorder->end();
    MacroDocument copied = recorder->create_macro("take", 800, 600);
    EXPECT_THROW(recorder->take_macro("take", 0, 600), MacroValidationError);
    EXPECT_EQ(recorder->event_count(), 3u) << "a failed take keeps the events";
    const CompactMacro taken = recorder->take_macro("take", 800, 600);
    MacroDocument handed = taken.to_document();
    handed["metadata"]["created_at"] = copied["metadata"]["created_at"];
    EXPECT_EQ(handed.dump(), copied.dump());
    EXPECT_EQ(taken.size(), 3u);
    EXPECT_NE(taken.irregular_event(1), nullptr);
    EXPECT_TRUE(handed["metadata"].contains("monitors"));

    EXPECT_EQ(recorder->event_count(), 0u);
    EXPECT_EQ(recorder->elapsed_ms(), 0);
    EXPECT_EQ(recorder->take_macro("again", 800, 600).size(), 0u);
}

// Input on Korvel's own window is left out: the way to END REC and its click, wherever the window is; a
// click pressed on it is left out up to its release outside; a drag from outside keeps its release inside.
TEST_F(RecorderTest, InputOnKorvelsOwnWindowIsLeftOut) {
    auto area = std::make_shared<OwnWindowArea>();
    area->set({{500, 400, 300, 200}}); // 500..799 x 400..599
    auto recorder = make({.move_throttle_ms = 0});
    recorder->set_own_window_area(area);
    recorder->start();
    auto pointer = platform.pointer();
    pointer->move(100, 100);
    pointer->click(100, 100, "Button.left", true);
    pointer->click(100, 100, "Button.left", false);
    pointer->move(499, 450); // just left of the window
    pointer->move(500, 450); // inside, on its way to a button
    pointer->scroll(600, 450, 0, -1);
    pointer->click(600, 450, "Button.left", true);
    pointer->move(900, 450); // out again, button still down
    pointer->click(900, 450, "Button.left", false);
    pointer->click(950, 450, "Button.right", true);
    pointer->click(799, 599, "Button.right", false); // released on the window's last pixel
    area->set({{0, 0, 50, 50}});                     // the window moved
    pointer->move(600, 450);
    pointer->click(10, 10, "Button.left", true);
    recorder->stop();

    const MacroDocument document = recorder->create_macro("clean", 1000, 800);
    std::vector<std::string> seen;
    for (const MacroEvent& event : document["events"]) {
        seen.push_back(event["type"].get<std::string>().substr(6) + " " + event["x"].dump() + "," + event["y"].dump() +
                       (event.contains("pressed") ? (event["pressed"].get<bool>() ? " down" : " up") : ""));
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"move 100,100", "click 100,100 down", "click 100,100 up", "move 499,450",
                                        "move 900,450", "click 950,450 down", "click 799,599 up", "move 600,450"}));
}

TEST_F(RecorderTest, AKeyboardOnlyTakeHoldsNoPointerEvent) {
    auto recorder = make({.record_keyboard = true, .record_mouse_movement = false, .record_mouse_clicks = false});
    recorder->start();
    platform.pointer()->move(5, 5);
    platform.pointer()->click(5, 5, "Button.left", true);
    platform.pointer()->click(5, 5, "Button.left", false);
    platform.pointer()->scroll(5, 5, 0, 1);
    platform.keyboard()->press("k", "k");
    platform.keyboard()->release("k", "k");
    const auto events = recorder->stop();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["type"], "key_press");
    EXPECT_EQ(events[1]["type"], "key_release");
}

TEST_F(RecorderTest, ShortcutKeysAreNeverRecorded) {
    auto recorder = make({.record_keyboard = true});
    recorder->start();
    auto keyboard = platform.keyboard();
    keyboard->press("Key.shift");
    for (const char* key : {"Key.f8", "Key.f9", "Key.f10", "Key.esc"}) {
        keyboard->press(key);
        keyboard->release(key);
    }
    keyboard->release("Key.shift");
    keyboard->press("a", "a");
    keyboard->press("Key.space", std::string()); // an empty character falls back to the text form
    std::vector<std::string> keys;
    for (const auto& event : recorder->stop()) {
        keys.push_back(event["type"].get<std::string>() + " " + event["key"].get<std::string>());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"key_press Key.shift", "key_release Key.shift", "key_press a",
                                              "key_press Key.space"}));
}

// A take with shortcuts of the user's choosing: "+k" presses k and "-k" releases it; "+<82>/r" reports text
// "<82>" for a key whose text alone is "r", as Windows does for Ctrl+Alt+R under a layout with no character
// there. The shortcuts' keys stay out, and so do the modifiers that the shortcut that started the take leaves
// to come up and that the shortcut that ended it leaves held.
TEST_F(RecorderTest, ChosenShortcutsAndTheirModifiersStayOutOfTheTake) {
    using platform::Modifier;
    const ShortcutSet shortcuts{.record = {"r", {Modifier::Ctrl, Modifier::Alt}},
                                .play = {"Key.f9"},
                                .stop = {"Key.f10", {Modifier::Ctrl}},
                                .emergency_stop = {"Key.esc"},
                                .pause = std::nullopt};
    struct Case {
        const char* label;
        std::vector<std::string> keys;
        std::vector<std::string> recorded;
    };
    const Case cases[] = {
        {"started and ended by Ctrl+Alt+R",
         {"-r", "-Key.alt", "-Key.ctrl", "+a", "-a", "+Key.ctrl_r", "+Key.alt", "+r"},
         {"+a", "-a"}},
        {"the keys of the combination come up in any order, the key first",
         {"-Key.ctrl", "-r", "-Key.alt", "+a", "-a", "+Key.alt", "+Key.ctrl", "+r", "-r"},
         {"+a", "-a"}},
        {"its key without all of its modifiers is an ordinary key",
         {"+r", "-r", "+Key.ctrl", "+r", "-r", "-Key.ctrl", "+Key.alt", "+r", "-r", "-Key.alt"},
         {"+r", "-r", "+Key.ctrl", "+r", "-r", "-Key.ctrl", "+Key.alt", "+r", "-r", "-Key.alt"}},
        {"the text under the modifiers differs from the key's text alone",
         {"+a", "+Key.ctrl", "+Key.alt", "+<82>/r", "-<82>/r", "-Key.alt", "-Key.ctrl", "+b", "-b"},
         {"+a", "+Key.ctrl", "+Key.alt", "-Key.alt", "-Key.ctrl", "+b", "-b"}},
        {"the key repeats after its modifiers came up",
         {"+Key.ctrl", "+Key.alt", "+r", "-Key.alt", "-Key.ctrl", "+r", "+r", "-r", "+a"},
         {"+Key.ctrl", "+Key.alt", "-Key.alt", "-Key.ctrl", "+a"}},
        {"ended by the stop with Shift held too: Shift stays, Ctrl goes with its repeats",
         {"+Key.shift", "+A/a", "-A/a", "+Key.ctrl", "+Key.ctrl", "+Key.ctrl", "+Key.f10"},
         {"+Key.shift", "+A/a", "-A/a"}},
        {"ended by the stop with its keys let go before the recording ended",
         {"+a", "-a", "+Key.ctrl", "+Key.f10", "-Key.f10", "-Key.ctrl"},
         {"+a", "-a", "+Key.ctrl", "-Key.ctrl"}},
        {"a shortcut's modifiers that go on to other keys stay",
         {"+Key.ctrl", "+Key.f10", "-Key.f10", "+c"},
         {"+Key.ctrl", "+c"}},
        {"Ctrl and Alt held from before the take: the key that ended it goes", {"+a", "-a", "+r"}, {"+a", "-a"}},
        {"the keys bound alone are never recorded, whatever is held",
         {"+Key.shift", "+Key.f9", "-Key.f9", "+Key.esc", "-Key.esc", "-Key.shift", "-Key.f9"},
         {"+Key.shift", "-Key.shift"}},
        {"F8 is no longer bound; a release of any modifier whose press came before the take goes",
         {"+Key.f8", "-Key.f8", "-Key.shift_r", "-Key.cmd", "-Key.alt_gr", "-x"},
         {"+Key.f8", "-Key.f8", "-x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto recorder = make({.record_keyboard = true, .record_mouse_movement = false, .shortcuts = shortcuts});
        recorder->start();
        auto keyboard = platform.keyboard();
        for (const std::string& key : c.keys) {
            const std::size_t slash = key.find('/', 2);
            const std::string text = key.substr(1, slash - 1);
            const std::string alone = slash == std::string::npos ? text : key.substr(slash + 1);
            const KeyReport report{std::nullopt, text, alone};
            ASSERT_TRUE(key[0] == '+' ? keyboard->press_report(report) : keyboard->release_report(report));
        }
        std::vector<std::string> recorded;
        for (const MacroEvent& event : recorder->stop()) {
            recorded.push_back((event["type"] == "key_press" ? "+" : "-") + event["key"].get<std::string>());
        }
        std::vector<std::string> expected;
        for (const std::string& key : c.recorded) {
            expected.push_back(key.substr(0, key.find('/', 2)));
        }
        EXPECT_EQ(recorded, expected);
        EXPECT_EQ(recorder->create_macro("take", 800, 600)["events"].size(), expected.size());
    }
}

TEST(RecorderNaming, ButtonsAndKeys) {
    EXPECT_EQ(mouse_button_name("Button.left"), "left");
    EXPECT_EQ(mouse_button_name("Button.right"), "right");
    EXPECT_EQ(mouse_button_name("Button.middle"), "middle");
    EXPECT_EQ(mouse_button_name("Button.x1"), "unknown");
    EXPECT_EQ(mouse_button_name("left"), "unknown"); // the ending must be ".left"
    EXPECT_EQ(mouse_button_name("Button.back"), "unknown");
    EXPECT_EQ(side_button_name("Button.back"), "back");
    EXPECT_EQ(side_button_name("Button.forward"), "forward");
    EXPECT_EQ(side_button_name("Button.left"), std::nullopt);
    EXPECT_EQ(side_button_name("back"), std::nullopt);
    EXPECT_EQ(key_string(KeyReport{"\u00e9", "\u00e9"}), "\u00e9");
    EXPECT_EQ(key_string(KeyReport{std::nullopt, "Key.shift"}), "Key.shift");
    EXPECT_EQ(key_string(KeyReport{std::string(), "<65027>"}), "<65027>");
}

TEST_F(RecorderTest, StartAndStopAreIdempotentAndReportTheirStatus) {
    auto recorder = make({.record_keyboard = true});
    EXPECT_TRUE(recorder->stop().empty()); // idle: nothing happens
    recorder->start();
    recorder->start();
    EXPECT_EQ(platform.pointer_listeners_created(), 1);
    EXPECT_TRUE(recorder->is_recording());
    clock.set_ms(40);
    platform.keyboard()->press("a", "a");
    clock.set_ms(90);
    EXPECT_EQ(recorder->elapsed_ms(), 90);
    EXPECT_EQ(recorder->stop().size(), 1u);
    EXPECT_EQ(recorder->stop().size(), 1u);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Recording", "Stopped"}));
    EXPECT_FALSE(platform.pointer()->running());
    EXPECT_FALSE(platform.keyboard()->running());
    EXPECT_FALSE(platform.keyboard()->press("b", "b")); // nothing reaches a stopped recorder
    clock.set_ms(500);
    EXPECT_EQ(recorder->elapsed_ms(), 40); // the last event, not the moment of the stop
    EXPECT_EQ(recorder->create_macro(" ", 800, 600)["events"].size(), 1u);

    recorder->start(); // a new recording empties the list
    EXPECT_EQ(recorder->event_count(), 0u);
    recorder->stop();
    EXPECT_EQ(recorder->elapsed_ms(), 0);
}

// Input made just before the stop key may still be on its way from the listener when stop() is called (the
// shortcut's listener can be the quicker one): what the listeners deliver while they stop is kept.
TEST_F(RecorderTest, StopKeepsWhatTheListenersDeliverWhileStopping) {
    auto recorder = make({.record_keyboard = true});
    std::vector<std::string> failures;
    recorder->set_failure_callback([&](const std::string& message) { failures.push_back(message); });
    recorder->start();
    clock.set_ms(30);
    platform.keyboard()->deliver_at_stop([](platform::KeyboardCallbacks& callbacks) {
        callbacks.on_press(KeyReport{"k", "k"});
        callbacks.on_release(KeyReport{"k", "k"});
    });
    platform.pointer()->deliver_at_stop([](platform::PointerCallbacks& callbacks) {
        callbacks.on_click(5, 6, "Button.left", true);
        callbacks.on_failure("the X display :9 went away"); // a stop asked for ends as asked
    });
    std::vector<std::string> recorded;
    for (const auto& event : recorder->stop()) {
        recorded.push_back(event["type"].get<std::string>());
    }
    EXPECT_EQ(recorded, (std::vector<std::string>{"mouse_click", "key_press", "key_release"}));
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(recorder->is_recording());
    EXPECT_FALSE(platform.keyboard()->press("b", "b"));
}

TEST_F(RecorderTest, PointerListenerFailureLeavesTheRecorderIdle) {
    auto recorder = make();
    platform.fail_next_pointer_listener("cannot open the X display :9");
    try {
        recorder->start();
        FAIL() << "started";
    } catch (const platform::PlatformError& error) {
        EXPECT_STREQ(error.what(), "cannot open the X display :9");
    }
    EXPECT_FALSE(recorder->is_recording());
    EXPECT_TRUE(statuses.empty());
    recorder->start(); // and it can try again
    EXPECT_TRUE(recorder->is_recording());
}

TEST_F(RecorderTest, KeyboardListenerFailureStopsThePointerListener) {
    auto recorder = make({.record_keyboard = true});
    platform.fail_next_keyboard_listener("no keyboard");
    EXPECT_THROW(recorder->start(), platform::PlatformError);
    EXPECT_FALSE(recorder->is_recording());
    EXPECT_FALSE(platform.pointer()->running());
    EXPECT_FALSE(platform.pointer()->move(1, 1));
    EXPECT_TRUE(statuses.empty());
}

TEST_F(RecorderTest, ALostDisplayIsReportedOnceAndKeepsWhatWasRecorded) {
    auto recorder = make({.record_keyboard = true});
    std::vector<std::string> failures;
    recorder->set_failure_callback([&](const std::string& message) { failures.push_back(message); });
    recorder->start();
    platform.pointer()->click(5, 6, "Button.left", true);
    // Both listeners lose the same display.
    platform.pointer()->fail("lost the X display :3");
    platform.keyboard()->fail("lost the X display :3");
    EXPECT_EQ(failures, (std::vector<std::string>{"lost the X display :3"}));
    EXPECT_TRUE(recorder->is_recording()) << "the owner ends the recording";
    ASSERT_EQ(recorder->stop().size(), 1u);

    // A later recording hears of its own failure; a failure after stop is nobody's.
    recorder->start();
    platform.keyboard()->fail("lost the X display :4");
    recorder->stop();
    EXPECT_FALSE(platform.pointer()->fail("lost the X display :5"));
    EXPECT_EQ(failures, (std::vector<std::string>{"lost the X display :3", "lost the X display :4"}));
}

TEST_F(RecorderTest, DestroyingARunningRecorderStopsItsListeners) {
    auto recorder = make({.record_keyboard = true});
    recorder->start();
    recorder.reset();
    EXPECT_FALSE(platform.pointer()->running());
    EXPECT_FALSE(platform.keyboard()->running());
    EXPECT_EQ(statuses, (std::vector<std::string>{"Recording"}));
}

// Two listener threads report at once on the real clock: the list must never go back in time.
TEST(RecorderThreads, TwoListenersNeverProduceADecreasingTimestamp) {
    FakePlatform platform;
    std::atomic<int> published{0};
    MacroRecorder recorder(
        platform, {.record_keyboard = true, .record_mouse_movement = true, .move_throttle_ms = 0, .min_move_pixels = 0},
        [&](const MacroEvent&) { ++published; });
    recorder.start();
    std::atomic<bool> go{true};
    std::thread pointer([&] {
        for (int i = 0; go; ++i) {
            platform.pointer()->move(i % 100, i % 50);
            platform.pointer()->click(1, 2, "Button.left", i % 2 == 0);
        }
    });
    std::thread keyboard([&] {
        for (int i = 0; go; ++i) {
            platform.keyboard()->press("a", "a");
            platform.keyboard()->release("a", "a");
        }
    });
    // Until many reports have come from the two threads, however slowly they run; the limit only catches a hang.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (published.load() < 1000 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto events = recorder.stop();
    go = false;
    pointer.join();
    keyboard.join();

    ASSERT_GT(events.size(), 100u);
    EXPECT_EQ(static_cast<std::size_t>(published.load()), events.size());
    for (std::size_t i = 1; i < events.size(); ++i) {
        ASSERT_LE(events[i - 1]["timestamp_ms"], events[i]["timestamp_ms"]) << "at " << i;
    }
    EXPECT_NO_THROW(recorder.create_macro("m", 800, 600));
}

} // namespace
} // namespace korvel
