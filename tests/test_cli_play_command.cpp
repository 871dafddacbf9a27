// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli's play command in-process, over the fake platform: what the X11 tests cannot arrange, a hotkey
// listener that cannot start, with Ctrl+C still stopping the playback and the held button let go.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sstream>
#include <thread>

#include "app/cli/arguments.h"
#include "app/cli/exit_codes.h"
#include "app/cli/play_command.h"
#include "app/document/macro_schema.h"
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

} // namespace
} // namespace korvel::cli
