// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli's play and check --here in-process, over the fake platform: what the X11 tests cannot arrange (a
// hotkey listener that cannot start, monitor layouts at will), with Ctrl+C stopping the playback and the held
// button let go; and where a file's positions land when the monitors changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sstream>
#include <thread>

#include "app/cli/arguments.h"
#include "app/cli/check_command.h"
#include "app/cli/exit_codes.h"
#include "app/cli/play_command.h"
#include "app/document/macro_schema.h"
#include "app/document/monitor_layout.h"
#include "app/platform/fake/fake_platform.h"
#include "tests/test_support.h"

namespace korvel::cli {
namespace {

extern "C" void ignore_signal(int) {}

TEST(CliPlayCommand, WithoutGlobalKeysItWarnsAndCtrlCStillStopsAndReleases) {
    const test::TempDir dir;
    const std::vector<MacroEvent> events = {
        {{"timestamp_ms", 0}, {"type", "mouse_click"}, {"x", 50}, {"y", 60}, {"button", "left"}, {"pressed", true}},
        {{"timestamp_ms", 60000}, {"type", "mouse_move"}, {"x", 70}, {"y", 60}},
    };
    save_macro(dir / "held.json", create_macro("held", 1920, 1080, events));
    platform::fake::FakePlatform platform;
    platform.fail_next_hotkey_listener("no X display for the keys");
    const CommandLine line = parse_arguments({"play", (dir / "held.json").string()});

    // What the handler was before, to see that the command puts it back.
    const auto before = std::signal(SIGINT, ignore_signal);
    std::ostringstream out;
    std::ostringstream err;
    int code = -1;
    std::thread command([&] { code = run_play(line, platform, out, err); });
    const bool pressed = platform.synthesizer().wait_for_calls(3, 20); // set_failsafe, set_pause, mouse_down
    std::raise(SIGINT);
    command.join();
    const auto during = std::signal(SIGINT, before);

    ASSERT_TRUE(pressed);
    EXPECT_EQ(code, EXIT_STOPPED) << err.str();
    EXPECT_EQ(out.str(), "Playing loop 1\nPlayback stopped\n");
    EXPECT_EQ(err.str(), "korvel-cli: warning: F10 and Esc will not stop the playback: no X display for the keys; "
                         "Ctrl+C still does\n");
    const std::vector<std::string> calls = platform.synthesizer().calls();
    const auto down = std::find(calls.begin(), calls.end(), "mouse_down 50 60 left");
    EXPECT_NE(std::find(down, calls.end(), "mouse_up 50 60 left"), calls.end()) << ::testing::PrintToString(calls);
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "move_to 70 60"), calls.end()) << "the stop came before it";
    EXPECT_EQ(during, ignore_signal) << "the previous SIGINT handler is back";
}

// A file recorded with a monitor on the right of the primary, on a desktop that has only the primary: check
// --here and play tell where each monitor's events go; play refuses before any input unless told to use the
// primary monitor, and then plays there.
TEST(CliPlayCommand, AMissingMonitorIsToldAndRefusedUnlessAccepted) {
    const test::TempDir dir;
    const std::vector<MacroEvent> events = {
        {{"timestamp_ms", 0}, {"type", "mouse_click"}, {"x", 2320}, {"y", 300}, {"button", "left"}, {"pressed", true}},
        {{"timestamp_ms", 1}, {"type", "mouse_click"}, {"x", 2320}, {"y", 300}, {"button", "left"}, {"pressed", false}},
    };
    MacroDocument macro = create_macro("right", 1920, 1080, events);
    set_monitor_layout(macro, {{0, 0, 1920, 1080, 1.0, true}, {1920, 0, 800, 600, 1.0, false}});
    const std::string file = (dir / "right.json").string();
    save_macro(file, macro);
    platform::fake::FakePlatform platform;
    platform.synthesizer().set_monitors({{0, 0, 1920, 1080, 1.0, true}});
    const std::string preflight =
        "Recorded on 2 monitors; this desktop has 1.\n"
        "Monitor 1 (primary, 1920x1080 at 0,0) -> monitor 1 (primary, 1920x1080 at 0,0): 0 events\n"
        "Monitor 2 (800x600 at 1920,0) -> missing: its 2 events would go to the primary monitor\n"
        "2 of 2 events with a position move; none would land outside every monitor.\n";

    std::ostringstream check_out;
    std::ostringstream check_err;
    EXPECT_EQ(run_check_here(file, platform, check_out, check_err), EXIT_MISSING_MONITOR);
    EXPECT_EQ(check_out.str(), "ok\n" + preflight);
    EXPECT_EQ(check_err.str(), "");

    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_play(parse_arguments({"play", file}), platform, out, err), EXIT_MISSING_MONITOR);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("korvel-cli: Monitor 2 (800x600 at 1920,0) -> missing"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("korvel-cli: events lie on a monitor this desktop lacks: nothing was played"),
              std::string::npos)
        << err.str();
    const auto pressed = [&] {
        const std::vector<std::string> calls = platform.synthesizer().calls();
        return std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("mouse_"); });
    };
    EXPECT_EQ(pressed(), 0);

    std::ostringstream accepted_out;
    std::ostringstream accepted_err;
    EXPECT_EQ(
        run_play(parse_arguments({"play", file, "--accept-missing-monitors"}), platform, accepted_out, accepted_err),
        EXIT_OK)
        << accepted_err.str();
    const std::vector<std::string> calls = platform.synthesizer().calls();
    // 400.5 of 800 is 961.2 - 0.5 of 1920; 300.5 of 600 is 540.9 - 0.5 of 1080.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "mouse_down 961 540 left"), calls.end())
        << ::testing::PrintToString(calls);

    // On the layout it was recorded on, nothing is said and nothing moves.
    platform.synthesizer().set_monitors({{1920, 0, 800, 600, 1.0, false}, {0, 0, 1920, 1080, 1.0, true}});
    std::ostringstream same_out;
    std::ostringstream same_err;
    EXPECT_EQ(run_check_here(file, platform, same_out, same_err), EXIT_OK);
    EXPECT_EQ(same_out.str(), "ok\nThe monitors are the same as when recorded (2 monitors).\n");
}

// A file without a layout: check --here compares the sizes, as the window's question does.
TEST(CliPlayCommand, CheckHereComparesTheSizesOfAFileWithoutALayout) {
    const test::TempDir dir;
    const std::string file = (dir / "older.json").string();
    save_macro(file, create_macro("older", 1280, 1024, {}));
    platform::fake::FakePlatform platform;
    platform.synthesizer().set_screen(1920, 1080);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_check_here(file, platform, out, err), EXIT_OK);
    EXPECT_EQ(out.str(),
              "ok\nNo monitor layout in the file: recorded at 1280x1024, the primary monitor here is 1920x1080.\n");
}

} // namespace
} // namespace korvel::cli
