// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli play ended by what a desktop does to a process: signals on logout and kill, a reader that closes
// its pipe, SIGKILL, and a second Korvel on the same display; and paused and resumed by SIGUSR1. The real program in a
// child process on the real X11 backend under a private Xvfb, watched through an X connection of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/document/macro_schema.h"
#include "tests/child_process.h"
#include "tests/test_support.h"
#include "tests/x11/input_observer.h"
#include "tests/x11/xvfb_environment.h"

namespace korvel {
namespace {

[[maybe_unused]] auto* const xvfb = ::testing::AddGlobalTestEnvironment(new test::XvfbEnvironment);
[[maybe_unused]] auto* const runtime = ::testing::AddGlobalTestEnvironment(new test::PrivateRuntimeFolder);

using test::PrintTo;

constexpr std::uint16_t BUTTON1_MASK = 0x100;
constexpr std::uint8_t SHIFT_L_KEYCODE = 50; // Xvfb's default keymap

MacroEvent move(std::int64_t t, int x, int y) {
    return {{"timestamp_ms", t}, {"type", "mouse_move"}, {"x", x}, {"y", y}};
}
MacroEvent press_left(std::int64_t t, int x, int y) {
    return {{"timestamp_ms", t}, {"type", "mouse_click"}, {"x", x}, {"y", y}, {"button", "left"}, {"pressed", true}};
}
MacroEvent press_shift(std::int64_t t) {
    return {{"timestamp_ms", t}, {"type", "key_press"}, {"key", "Key.shift"}};
}

std::filesystem::path write_macro(const test::TempDir& dir, std::string_view name,
                                  const std::vector<MacroEvent>& events) {
    const std::filesystem::path path = dir / name;
    save_macro(path, create_macro(name, 1280, 1024, events));
    return path;
}

// Shift pressed at once, then a minute of nothing: a playback caught in the middle holds Shift.
std::filesystem::path shift_then_wait(const test::TempDir& dir) {
    return write_macro(dir, "shift-then-wait.json", {press_shift(0), move(60000, 600, 500)});
}

// Waits until the server shows what the playback holds; returns whether it came.
template <class Condition>
bool wait_until(Condition condition) {
    for (int i = 0; i < 3000; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool holds_shift(test::InputObserver& window) {
    const std::vector<std::uint8_t> down = window.keys_down();
    return std::find(down.begin(), down.end(), SHIFT_L_KEYCODE) != down.end();
}

struct SignalCase {
    const char* label;
    int signal;
};

class CliPlaySignals : public ::testing::TestWithParam<SignalCase> {};

// Logout sends SIGHUP, a shutdown or kill SIGTERM, the terminal Ctrl+C or Ctrl+\: each ends the playback as
// a stop does, with Shift let go.
TEST_P(CliPlaySignals, EndAPlaybackAsAStopAndLetShiftGo) {
    test::InputObserver window;
    const test::TempDir dir;
    const auto file = shift_then_wait(dir);
    const test::TempDir output;
    test::ChildProcess child({KORVEL_CLI, "play", file.string()}, output.path());
    ASSERT_TRUE(child.wait_for_output("Playing loop 1")) << child.err();
    ASSERT_TRUE(wait_until([&] { return holds_shift(window); })) << "the playback holds Shift before the signal";

    child.send_signal(GetParam().signal);
    const std::optional<int> code = child.wait();

    ASSERT_TRUE(code.has_value()) << "still running";
    EXPECT_EQ(*code, 6) << child.out() << child.err();
    EXPECT_EQ(child.out(), "Playing loop 1\nPlayback stopped\n") << child.err();
    EXPECT_TRUE(window.keys_down().empty()) << "Shift was let go";
}

INSTANTIATE_TEST_SUITE_P(EachSignal, CliPlaySignals,
                         ::testing::Values(SignalCase{"sighup", SIGHUP}, SignalCase{"sigterm", SIGTERM},
                                           SignalCase{"sigint", SIGINT}, SignalCase{"sigquit", SIGQUIT}),
                         test::ByLabel());

// `korvel-cli play m.json | head -c1`: once head has read its byte and gone, the next progress line meets a
// closed pipe. That ends the playback, since nobody reads it any more, without SIGPIPE killing the program
// while it holds Shift.
TEST(CliPlay, AClosedOutputPipeStopsThePlaybackAndLetsShiftGo) {
    test::InputObserver window;
    const test::TempDir dir;
    // Endless passes of Shift and a short wait: a progress line comes at each pass, after head is gone.
    const auto file = write_macro(dir, "shift-loop.json", {press_shift(0), move(200, 600, 500)});
    const test::Finished run =
        test::run_to_end({"/bin/bash", "-c", R"(set -o pipefail; "$0" play "$1" --infinite | head -c1 >/dev/null)",
                          KORVEL_CLI, file.string()});

    EXPECT_EQ(run.exit_code, 6) << run.err;
    EXPECT_NE(run.err.find("korvel-cli: standard output was closed: Playback stopped"), std::string::npos) << run.err;
    EXPECT_TRUE(window.keys_down().empty()) << "Shift was let go";
}

// A stop signal that arrives before the file is loaded ends the command before it presses anything. The
// signal is sent as the program starts, blocked in it as a parent's mask can leave it: it is pending when
// the handlers go in, so it comes before the load every time.
TEST(CliPlay, AStopSignalBeforeThePlaybackStartsEndsItWithoutInput) {
    test::InputObserver window;
    window.warp_pointer(300, 300);
    const test::TempDir dir;
    const auto file = write_macro(dir, "shift-and-move.json", {press_shift(0), move(10, 600, 500)});
    const test::TempDir output;
    test::ChildProcess child({KORVEL_CLI, "play", file.string()}, output.path(), {SIGTERM});
    child.send_signal(SIGTERM);
    const std::optional<int> code = child.wait();

    ASSERT_TRUE(code.has_value()) << "still running";
    EXPECT_EQ(*code, 6) << child.out() << child.err();
    EXPECT_EQ(child.err(), "korvel-cli: stopped by SIGTERM before the playback started\n");
    EXPECT_EQ(child.out(), "");
    EXPECT_EQ(window.pointer_position(), std::make_pair(300, 300)) << "nothing was played";
    EXPECT_TRUE(window.keys_down().empty());
}

// SIGUSR1 pauses and the next one resumes. Sent as the program starts, blocked in it, it is pending when the
// handlers go in: the playback holds before its first event, with nothing pressed or moved, until the next one;
// then it plays to its end.
TEST(CliPlay, Sigusr1BeforeTheFirstEventHoldsThePlaybackUntilTheNext) {
    test::InputObserver window;
    window.warp_pointer(300, 300);
    const test::TempDir dir;
    const auto file = write_macro(dir, "shift-and-move.json", {press_shift(0), move(10, 600, 500)});
    const test::TempDir output;
    test::ChildProcess child({KORVEL_CLI, "play", file.string()}, output.path(), {SIGUSR1});
    child.send_signal(SIGUSR1);
    ASSERT_TRUE(child.wait_for_output("Paused")) << child.out() << child.err();
    EXPECT_EQ(window.pointer_position(), std::make_pair(300, 300)) << "nothing was played before the pause";
    EXPECT_TRUE(window.keys_down().empty());

    child.send_signal(SIGUSR1);
    const std::optional<int> code = child.wait();

    ASSERT_TRUE(code.has_value()) << "still running";
    EXPECT_EQ(*code, 0) << child.out() << child.err();
    EXPECT_EQ(child.out(), "Playing loop 1\nPaused\nPlaying loop 1\nPlayback finished\n") << child.err();
    EXPECT_EQ(window.pointer_position(), std::make_pair(600, 500)) << "then it played";
    EXPECT_TRUE(window.keys_down().empty()) << "Shift was let go at the end";
}

// A pause is no stop: the paused playback goes on running and holds Shift, which it lets go only when a stop
// signal ends it.
TEST(CliPlay, APausedPlaybackKeepsWhatItHoldsUntilAStopSignal) {
    test::InputObserver window;
    const test::TempDir dir;
    const auto file = shift_then_wait(dir);
    const test::TempDir output;
    test::ChildProcess child({KORVEL_CLI, "play", file.string()}, output.path());
    ASSERT_TRUE(child.wait_for_output("Playing loop 1")) << child.err();
    ASSERT_TRUE(wait_until([&] { return holds_shift(window); })) << "the playback holds Shift before the pause";

    child.send_signal(SIGUSR1);
    ASSERT_TRUE(child.wait_for_output("Paused")) << child.out() << child.err();
    EXPECT_FALSE(child.wait(std::chrono::seconds(0)).has_value()) << "the pause did not end it";
    EXPECT_TRUE(holds_shift(window)) << "a pause lets go of nothing";
    child.send_signal(SIGTERM);
    const std::optional<int> code = child.wait();

    ASSERT_TRUE(code.has_value()) << "still running";
    EXPECT_EQ(*code, 6) << child.out() << child.err();
    EXPECT_EQ(child.out(), "Playing loop 1\nPaused\nPlayback stopped\n") << child.err();
    EXPECT_TRUE(window.keys_down().empty()) << "Shift was let go";
}

// SIGKILL cannot be caught: the server keeps Shift and the button down after the program is gone. The next
// korvel-cli play lets them go before playing, and says so.
TEST(CliPlay, TheNextPlayReleasesWhatAKilledOneLeftHeldAndSaysSo) {
    test::InputObserver window;
    window.warp_pointer(640, 512);
    const test::TempDir dir;
    const auto held = write_macro(dir, "held.json", {press_shift(0), press_left(10, 600, 500), move(60000, 610, 500)});
    const auto other = write_macro(dir, "other.json", {move(0, 700, 600)});
    {
        const test::TempDir output;
        test::ChildProcess killed({KORVEL_CLI, "play", held.string()}, output.path());
        ASSERT_TRUE(wait_until([&] { return holds_shift(window) && (window.pointer_mask() & BUTTON1_MASK) != 0; }));
        killed.send_signal(SIGKILL);
        ASSERT_EQ(killed.wait(), 128 + SIGKILL);
    }
    ASSERT_TRUE(holds_shift(window)) << "the killed program could not let Shift go";
    ASSERT_NE(window.pointer_mask() & BUTTON1_MASK, 0);

    const test::Finished next = test::run_to_end({KORVEL_CLI, "play", other.string()});

    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_EQ(next.err,
              "korvel-cli: released keys and buttons left held down by an earlier playback: Shift_L, button 1\n");
    EXPECT_TRUE(window.keys_down().empty());
    EXPECT_EQ(window.pointer_mask() & BUTTON1_MASK, 0);
    EXPECT_EQ(window.pointer_position(), std::make_pair(700, 600)) << "then it played";

    const test::Finished again = test::run_to_end({KORVEL_CLI, "play", other.string()});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.err, "") << "nothing was left held this time";
}

// Two players on one display would interleave their input: a second korvel-cli play refuses while the
// first plays, with its own exit code, and plays once the first has ended.
TEST(CliPlay, ASecondPlayRefusesWhileAnotherPlays) {
    test::InputObserver window;
    const test::TempDir dir;
    const auto file = shift_then_wait(dir);
    const auto other = write_macro(dir, "other.json", {move(0, 700, 600)});
    const test::TempDir output;
    test::ChildProcess first({KORVEL_CLI, "play", file.string()}, output.path());
    ASSERT_TRUE(first.wait_for_output("Playing loop 1")) << first.err();
    ASSERT_TRUE(wait_until([&] { return holds_shift(window); }));

    const test::Finished refused = test::run_to_end({KORVEL_CLI, "play", other.string()});
    EXPECT_EQ(refused.exit_code, 8);
    EXPECT_EQ(refused.err, "korvel-cli: another Korvel is playing or recording on this display: wait for it to end, "
                           "or stop it, then try again\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(holds_shift(window)) << "the refused one released nothing of the first one's";

    first.send_signal(SIGTERM);
    EXPECT_EQ(first.wait(), 6);
    const test::Finished after = test::run_to_end({KORVEL_CLI, "play", other.string()});
    EXPECT_EQ(after.exit_code, 0) << after.err;
    EXPECT_EQ(window.pointer_position(), std::make_pair(700, 600));
}

} // namespace
} // namespace korvel
