// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli play as a user runs it: the real program in a child process, on the real X11 backend under a
// private Xvfb, watched by a window of the test's own. Every way a playback ends has its exit code, and
// none leaves a button or key held down.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "app/document/macro_schema.h"
#include "tests/child_process.h"
#include "tests/test_support.h"
#include "tests/x11/input_observer.h"
#include "tests/x11/xtest_injector.h"
#include "tests/x11/xvfb_environment.h"

namespace korvel {
namespace {

[[maybe_unused]] auto* const xvfb = ::testing::AddGlobalTestEnvironment(new test::XvfbEnvironment);

using test::PrintTo;

constexpr std::uint16_t BUTTON1_MASK = 0x100;

// A limit on waiting for something that must happen, there only to catch a hang on however loaded a machine
// (and short of the test's own timeout, so the failure says what never happened).
constexpr auto HANG_LIMIT = std::chrono::seconds(90);

// Polls until the condition holds; false when the hang limit passed first.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + HANG_LIMIT;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::filesystem::path write_macro(const test::TempDir& dir, std::string_view name, std::int64_t width,
                                  std::int64_t height, const std::vector<MacroEvent>& events) {
    const std::filesystem::path path = dir / name;
    save_macro(path, create_macro(name, width, height, events));
    return path;
}

MacroEvent move(std::int64_t t, int x, int y) {
    return {{"timestamp_ms", t}, {"type", "mouse_move"}, {"x", x}, {"y", y}};
}
MacroEvent click(std::int64_t t, int x, int y, bool pressed) {
    return {{"timestamp_ms", t}, {"type", "mouse_click"}, {"x", x}, {"y", y}, {"button", "left"}, {"pressed", pressed}};
}
MacroEvent key(std::int64_t t, const char* text, bool pressed) {
    return {{"timestamp_ms", t}, {"type", pressed ? "key_press" : "key_release"}, {"key", text}};
}

int count(const std::vector<test::ObservedEvent>& events, test::ObservedEvent::Kind kind) {
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [kind](const auto& e) { return e.kind == kind; }));
}

TEST(CliPlay, FinishedPlaybackDrivesTheDisplayAtTheChosenSpeedAndLoops) {
    test::InputObserver window;
    const test::TempDir dir;
    const auto file = write_macro(dir, "click-and-type.json", 1280, 1024,
                                  {move(0, 321, 234), click(40, 321, 234, true), click(80, 321, 234, false),
                                   key(120, "a", true), key(160, "a", false)});
    const test::Finished run = test::run_to_end({KORVEL_CLI, "play", file.string(), "--speed", "2", "--loops", "2"});

    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "Playing loop 1\nPlaying loop 2\nPlayback finished\n");
    EXPECT_EQ(run.err, "") << "same screen size: no warning";
    window.pointer_position(); // a round trip: everything the program caused has reached the window
    const auto seen = window.take();
    EXPECT_EQ(count(seen, test::ObservedEvent::Kind::ButtonPress), 2);
    EXPECT_EQ(count(seen, test::ObservedEvent::Kind::ButtonRelease), 2);
    std::vector<std::string> typed;
    for (const auto& event : seen) {
        if (event.kind == test::ObservedEvent::Kind::KeyPress) {
            typed.push_back(event.text);
        }
        if (event.kind == test::ObservedEvent::Kind::ButtonPress) {
            EXPECT_EQ(std::make_pair(event.x, event.y), std::make_pair(321, 234));
        }
    }
    EXPECT_EQ(typed, (std::vector<std::string>{"a", "a"}));
}

TEST(CliPlay, ScaleMapsRecordedPositionsOntoTheCurrentScreen) {
    struct Case {
        const char* label;
        std::vector<std::string> options;
        std::pair<int, int> landed;
        bool warns;
    };
    const Case cases[] = {
        {"scaled", {"--scale"}, {200, 100}, false},
        {"as_recorded", {}, {100, 50}, true},
    };
    test::InputObserver window;
    const test::TempDir dir;
    // Recorded on a screen half the size of the test server's 1280x1024.
    const auto file = write_macro(dir, "small-screen.json", 640, 512, {move(0, 100, 50)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        window.warp_pointer(700, 700);
        std::vector<std::string> argv = {KORVEL_CLI, "play", file.string()};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const test::Finished run = test::run_to_end(argv);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(window.pointer_position(), c.landed);
        EXPECT_EQ(run.err.find("recorded at 640x512, current display is 1280x1024") != std::string::npos, c.warns)
            << run.err;
    }
}

// How a test ends a running playback.
struct StopCase {
    const char* label;
    std::function<void(test::ChildProcess&)> stop;
    int exit_code;
    const char* reported; // in the program's output
};

void press_with_xdotool(const char* key) {
    const std::string command = std::string("xdotool key ") + key;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class CliPlayStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(CliPlayStops, EndsWithItsExitCodeAndReleasesTheHeldButton) {
    const StopCase& c = GetParam();
    test::InputObserver window;
    window.warp_pointer(640, 512);
    const test::TempDir dir;
    // A button pressed at once, then a minute of small moves: long enough to be stopped in any way, busy
    // enough that the failsafe is looked at every few tens of milliseconds.
    std::vector<MacroEvent> events = {click(0, 600, 500, true)};
    for (std::int64_t t = 50; t <= 60000; t += 50) {
        events.push_back(move(t, t % 100 == 0 ? 600 : 610, 500));
    }
    const auto file = write_macro(dir, "held-button.json", 1280, 1024, events);
    const test::TempDir output;
    test::ChildProcess child({KORVEL_CLI, "play", file.string()}, output.path());

    ASSERT_TRUE(child.wait_for_output("Playing loop 1")) << child.err();
    ASSERT_TRUE(eventually([&] { return (window.pointer_mask() & BUTTON1_MASK) != 0; }))
        << "the playback holds the button before it is stopped";
    c.stop(child);
    const std::optional<int> code = child.wait();

    ASSERT_TRUE(code.has_value()) << "still running";
    EXPECT_EQ(*code, c.exit_code) << child.out() << child.err();
    EXPECT_NE((child.out() + child.err()).find(c.reported), std::string::npos) << child.out() << child.err();
    EXPECT_EQ(window.pointer_mask() & BUTTON1_MASK, 0) << "the held button was released";
    EXPECT_TRUE(window.keys_down().empty());
}

void send(test::ChildProcess& child, int signal) {
    child.send_signal(signal);
}

// The player checks the corner before each action, and its own moves take the pointer out again: push
// the pointer back into the corner until the program ends.
void push_into_corner(test::ChildProcess& child) {
    test::XTestInjector injector;
    eventually([&] {
        injector.move(0, 0);
        injector.sync();
        return child.wait(std::chrono::seconds(0)).has_value();
    });
}

INSTANTIATE_TEST_SUITE_P(
    EachWay, CliPlayStops,
    ::testing::Values(StopCase{"ctrl_c", [](test::ChildProcess& child) { send(child, SIGINT); }, 6, "Playback stopped"},
                      StopCase{"sigterm", [](test::ChildProcess& child) { send(child, SIGTERM); }, 6,
                               "Playback stopped"},
                      StopCase{"f10", [](test::ChildProcess&) { press_with_xdotool("F10"); }, 6, "Playback stopped"},
                      StopCase{"esc", [](test::ChildProcess&) { press_with_xdotool("Escape"); }, 6, "Playback stopped"},
                      StopCase{"failsafe", push_into_corner, 7, "failsafe triggered: "}),
    test::ByLabel());

// Shift held by the playback is in the server's modifier state when the user presses F10 or Esc: the keys stop
// it all the same, and Shift is let up.
TEST(CliPlay, F10AndEscStopAPlaybackThatHoldsShift) {
    test::InputObserver window;
    window.warp_pointer(640, 512);
    const test::TempDir dir;
    const auto file =
        write_macro(dir, "held-shift.json", 1280, 1024, {key(0, "Key.shift", true), key(600000, "Key.shift", false)});
    for (const char* stop_key : {"F10", "Escape"}) {
        SCOPED_TRACE(stop_key);
        const test::TempDir output;
        test::ChildProcess child({KORVEL_CLI, "play", file.string()}, output.path());
        ASSERT_TRUE(child.wait_for_output("Playing loop 1")) << child.err();
        ASSERT_TRUE(eventually([&] { return (window.pointer_mask() & 0x1) != 0; }))
            << "the playback holds Shift before it is stopped";
        press_with_xdotool(stop_key);
        const std::optional<int> code = child.wait(std::chrono::seconds(30));
        if (!code) {
            send(child, SIGINT); // lets Shift go, so the cases after this one start clean
            child.wait();
        }

        ASSERT_TRUE(code.has_value()) << "still running";
        EXPECT_EQ(*code, 6) << child.out() << child.err();
        EXPECT_NE(child.out().find("Playback stopped"), std::string::npos) << child.out();
        EXPECT_EQ(window.pointer_mask() & 0x1, 0) << "Shift was let up";
        EXPECT_TRUE(window.keys_down().empty());
    }
}

// A macro may type the keys that stop a playback: korvel-cli types them and plays on to the end.
TEST(CliPlay, AMacroThatTypesEscAndF10PlaysToItsEnd) {
    test::InputObserver window;
    const test::TempDir dir;
    const auto file = write_macro(dir, "types-esc.json", 1280, 1024,
                                  {key(0, "Key.esc", true), key(10, "Key.esc", false), key(20, "Key.f10", true),
                                   key(30, "Key.f10", false), key(100, "a", true), key(110, "a", false)});
    const test::Finished run = test::run_to_end({KORVEL_CLI, "play", file.string()});

    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "Playing loop 1\nPlayback finished\n");
    window.pointer_position(); // a round trip: everything the program typed has reached the window
    std::vector<std::string> typed;
    for (const auto& event : window.take()) {
        if (event.kind == test::ObservedEvent::Kind::KeyPress) {
            typed.push_back(event.keysym == XKB_KEY_Escape ? "Esc" : event.keysym == XKB_KEY_F10 ? "F10" : event.text);
        }
    }
    EXPECT_EQ(typed, (std::vector<std::string>{"Esc", "F10", "a"}));
}

TEST(CliPlay, AKeyTheSynthesizerCannotTypeEndsWithTheErrorCodeAndReleasesWhatWasHeld) {
    test::InputObserver window;
    window.warp_pointer(640, 512);
    const test::TempDir dir;
    const auto file =
        write_macro(dir, "bad-key.json", 1280, 1024,
                    {key(0, "Key.shift", true), click(10, 600, 500, true), key(20, "Key.no_such_key", true)});
    const test::Finished run = test::run_to_end({KORVEL_CLI, "play", file.string()});

    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("korvel-cli: unknown key name"), std::string::npos) << run.err;
    EXPECT_EQ(window.pointer_mask() & BUTTON1_MASK, 0);
    EXPECT_TRUE(window.keys_down().empty()) << "Shift was let up";
}

TEST(CliPlay, AFileThatCannotBeLoadedIsReportedWithItsCheckCode) {
    const test::TempDir dir;
    test::write_bytes(dir / "broken.json", "{");
    const test::Finished run = test::run_to_end({KORVEL_CLI, "play", (dir / "broken.json").string()});
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_TRUE(run.err.starts_with("korvel-cli: invalid JSON: ")) << run.err;
}

TEST(CliPlay, WithoutADisplayItFailsWithAMessage) {
    const test::TempDir dir;
    const auto file = write_macro(dir, "one-move.json", 1280, 1024, {move(0, 10, 10)});
    const test::Finished run = test::run_to_end({"/usr/bin/env", "-u", "DISPLAY", KORVEL_CLI, "play", file.string()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.err.starts_with("korvel-cli: playback could not start: ")) << run.err;
}

} // namespace
} // namespace korvel
