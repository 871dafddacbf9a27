// SPDX-License-Identifier: GPL-3.0-or-later
// The window as the desktop treats it, on the real X11 backend under a private Xvfb: the real korvel program
// in a child process (signals at logout and kill, a second start, a start after a killed playback, korvel-cli
// while the window records), and a window in this process, with the signal plumbing that main() sets up,
// killed while it plays.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QObject>

#include <unistd.h>
#include <xcb/xcb.h>

#include "app/document/macro_schema.h"
#include "app/ui/main_window.h"
#include "app/ui/termination_signals.h"
#include "tests/child_process.h"
#include "tests/qt_application.h"
#include "tests/qt_dialogs.h"
#include "tests/shared_macro.h"
#include "tests/test_support.h"
#include "tests/x11/input_observer.h"
#include "tests/x11/xvfb_environment.h"

namespace korvel {
namespace {

using test::PrintTo;

[[maybe_unused]] auto* const xvfb = ::testing::AddGlobalTestEnvironment(new test::XvfbEnvironment);
[[maybe_unused]] auto* const runtime = ::testing::AddGlobalTestEnvironment(new test::PrivateRuntimeFolder);
// Qt in this process stays off the display: the in-process window's backend is on it, its widgets are not.
[[maybe_unused]] auto* const qt =
    ::testing::AddGlobalTestEnvironment(new test::QtApplicationEnvironment(/*always_offscreen=*/true));

constexpr std::uint16_t BUTTON1_MASK = 0x100;
constexpr std::uint8_t SHIFT_L_KEYCODE = 50; // Xvfb's default keymap

// Looks again until the condition holds, for at most a minute; returns whether it held.
template <class Condition>
bool wait_until(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool holds_shift(test::InputObserver& window) {
    const std::vector<std::uint8_t> down = window.keys_down();
    return std::find(down.begin(), down.end(), SHIFT_L_KEYCODE) != down.end();
}

std::vector<MacroEvent> shift_and_button_held() {
    return {
        {{"timestamp_ms", 0}, {"type", "key_press"}, {"key", "Key.shift"}},
        {{"timestamp_ms", 10}, {"type", "mouse_click"}, {"x", 600}, {"y", 500}, {"button", "left"}, {"pressed", true}},
        {{"timestamp_ms", 60000}, {"type", "mouse_move"}, {"x", 610}, {"y", 500}}};
}

// The installed program as a desktop starts it: on the X display, with its settings in a folder of the test's.
class Korvel {
public:
    Korvel() : _child(argv(_config), _output.path()) {}

    static std::vector<std::string> argv(const test::TempDir& config) {
        return {"/usr/bin/env", "QT_QPA_PLATFORM=xcb",
                "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/korvel-test-bus",
                "XDG_CONFIG_HOME=" + config.path().string(), KORVEL_WINDOW};
    }
    test::ChildProcess& process() { return _child; }

private:
    test::TempDir _config;
    test::TempDir _output;
    test::ChildProcess _child;
};

// The X window of a shown Korvel window, through xdotool, another X client.
std::optional<xcb_window_t> korvel_window() {
    FILE* search = ::popen("timeout 30 xdotool search --sync --onlyvisible --name '^Korvel$' 2>/dev/null", "r");
    if (search == nullptr) {
        return std::nullopt;
    }
    unsigned long id = 0;
    const bool found = std::fscanf(search, "%lu", &id) == 1;
    ::pclose(search);
    return found ? std::optional<xcb_window_t>(static_cast<xcb_window_t>(id)) : std::nullopt;
}

void xdotool(const std::string& arguments) {
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

struct SignalCase {
    const char* label;
    int signal;
};

class WindowSignals : public ::testing::TestWithParam<SignalCase> {};

// Logout (SIGHUP), kill or shutdown (SIGTERM) and Ctrl+C in its terminal end the program normally.
TEST_P(WindowSignals, EndTheProgramNormally) {
    Korvel korvel;
    ASSERT_TRUE(korvel_window().has_value()) << korvel.process().err();
    korvel.process().send_signal(GetParam().signal);
    EXPECT_EQ(korvel.process().wait(), 0) << korvel.process().err();
}

INSTANTIATE_TEST_SUITE_P(EachSignal, WindowSignals,
                         ::testing::Values(SignalCase{"sigterm", SIGTERM}, SignalCase{"sighup", SIGHUP},
                                           SignalCase{"sigint", SIGINT}),
                         test::ByLabel());

// Where a top-level window stands among the root's children, bottom first.
int stacking_index(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    int index = -1;
    if (tree != nullptr) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (children[i] == window) {
                index = i;
            }
        }
        std::free(tree);
    }
    return index;
}

// One window per display: a second start brings the first to the front and ends; once the first has ended,
// the next start shows a window of its own.
TEST(WindowInstance, ASecondStartRaisesTheFirstAndEnds) {
    test::InputObserver observer;
    xcb_connection_t* connection = observer.connection();
    Korvel first;
    const std::optional<xcb_window_t> window = korvel_window();
    ASSERT_TRUE(window.has_value()) << first.process().err();

    // Another application's window over it.
    const xcb_window_t cover = xcb_generate_id(connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, cover, observer.root(), 0, 0, 1280, 1024, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(connection, cover);
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(connection, cover, XCB_CONFIG_WINDOW_STACK_MODE, above);
    observer.pointer_position(); // a round trip
    ASSERT_GT(stacking_index(connection, observer.root(), cover), stacking_index(connection, observer.root(), *window));

    const test::TempDir config;
    const test::TempDir output;
    test::ChildProcess second(Korvel::argv(config), output.path());
    EXPECT_EQ(second.wait(std::chrono::seconds(30)), 0) << "the second start ended";
    EXPECT_EQ(second.out(), "Korvel is already running.\n") << second.err();
    EXPECT_TRUE(wait_until([&] {
        return stacking_index(connection, observer.root(), *window) >
               stacking_index(connection, observer.root(), cover);
    })) << "the first window came to the front";

    first.process().send_signal(SIGTERM);
    ASSERT_EQ(first.process().wait(), 0);
    xcb_destroy_window(connection, cover);
    Korvel third;
    EXPECT_TRUE(korvel_window().has_value()) << "the lock went with the first: " << third.process().err();
    third.process().send_signal(SIGTERM);
    EXPECT_EQ(third.process().wait(), 0);
}

// SIGKILL cannot be caught: a korvel-cli killed while it plays leaves Shift and the button down. The window,
// started next, lets them go and says so.
TEST(WindowInstance, AStartReleasesWhatAKilledPlaybackLeftHeld) {
    test::InputObserver observer;
    observer.warp_pointer(640, 512);
    const test::TempDir dir;
    const std::filesystem::path held = dir / "held.json";
    save_macro(held, create_macro("held", 1280, 1024, shift_and_button_held()));
    {
        const test::TempDir output;
        test::ChildProcess killed({KORVEL_CLI, "play", held.string()}, output.path());
        ASSERT_TRUE(wait_until([&] { return holds_shift(observer) && (observer.pointer_mask() & BUTTON1_MASK) != 0; }));
        killed.send_signal(SIGKILL);
        ASSERT_EQ(killed.wait(), 128 + SIGKILL);
    }
    ASSERT_TRUE(holds_shift(observer));

    Korvel korvel;
    EXPECT_TRUE(korvel.process().wait_for_output(
        "Korvel: Released keys and buttons left held down by an earlier playback: Shift_L, button 1"))
        << korvel.process().err();
    EXPECT_TRUE(wait_until([&] { return !holds_shift(observer); }));
    EXPECT_EQ(observer.pointer_mask() & BUTTON1_MASK, 0);
    // The notice waits in a box; a signal still ends the program normally.
    korvel.process().send_signal(SIGTERM);
    EXPECT_EQ(korvel.process().wait(), 0) << korvel.process().err();
}

// A korvel-cli playback would be recorded: korvel-cli play refuses while the window records, and plays once
// the recording has ended.
TEST(WindowInstance, KorvelCliRefusesToPlayWhileTheWindowRecords) {
    test::InputObserver observer;
    const test::TempDir dir;
    const std::filesystem::path file = dir / "move.json";
    save_macro(file, create_macro("move", 1280, 1024,
                                  {{{"timestamp_ms", 0}, {"type", "mouse_move"}, {"x", 700}, {"y", 600}}}));
    Korvel korvel;
    ASSERT_TRUE(korvel_window().has_value()) << korvel.process().err();

    // Until F8 has reached the window, play still plays: try until it refuses.
    xdotool("key F8");
    std::optional<test::Finished> refused;
    ASSERT_TRUE(wait_until([&] {
        test::Finished run = test::run_to_end({KORVEL_CLI, "play", file.string()});
        if (run.exit_code == 8) {
            refused = run;
        }
        return refused.has_value();
    })) << "korvel-cli refused while the window recorded";
    EXPECT_EQ(refused->err, "korvel-cli: another Korvel is playing or recording on this display: wait for it to "
                            "end, or stop it, then try again\n");

    xdotool("key F8");
    EXPECT_TRUE(wait_until([&] {
        return test::run_to_end({KORVEL_CLI, "play", file.string()}).exit_code == 0;
    })) << "korvel-cli plays once the recording has ended";
    korvel.process().send_signal(SIGTERM);
    EXPECT_EQ(korvel.process().wait(), 0) << korvel.process().err();
}

// The window on the real backend, as main() wires it: SIGTERM while a playback holds Shift and the left button
// stops it as STOP does, lets both go, and ends the event loop with 0.
class NativeWindow : public MainWindow {
public:
    NativeWindow() : MainWindow(platform::native_platform(), QStringLiteral("no-logo.png")) {}
    using MainWindow::macro;
    using MainWindow::player;
};

TEST(WindowSignalPlumbing, SigtermWhilePlayingLetsGoOfEverythingThenQuits) {
    test::InputObserver observer;
    observer.warp_pointer(640, 512);
    TerminationSignals ending;
    NativeWindow window;
    QObject::connect(&ending, &TerminationSignals::received, &window, &MainWindow::quit_after_stop);
    const QSize screen = window.current_screen_size();
    window.macro =
        korvel::test::shared_macro(create_macro("held", screen.width(), screen.height(), shift_and_button_held()));
    window.play_macro();
    ASSERT_NE(window.player, nullptr);
    ASSERT_TRUE(
        test::process_until([&] { return holds_shift(observer) && (observer.pointer_mask() & BUTTON1_MASK) != 0; }));

    ::kill(::getpid(), SIGTERM);
    EXPECT_EQ(QApplication::exec(), 0);

    EXPECT_EQ(window.player, nullptr) << "the player finished before the loop ended";
    EXPECT_TRUE(observer.keys_down().empty());
    EXPECT_EQ(observer.pointer_mask() & BUTTON1_MASK, 0);
}

} // namespace
} // namespace korvel
