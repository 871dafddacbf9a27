// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli's play and check --here in-process, over the fake platform: what the X11 tests cannot arrange (a
// hotkey listener that cannot start, monitor layouts at will), with Ctrl+C stopping the playback and the held
// button let go; where a file's positions land when the monitors changed; and the playback controls: the
// timing report in a file and on standard output, seeded pauses between passes, the time limit, and SIGUSR1
// pausing and resuming, with the synthesizer's calls showing what was played when.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/cli/arguments.h"
#include "app/cli/check_command.h"
#include "app/cli/exit_codes.h"
#include "app/cli/play_command.h"
#include "app/cli/stop_signals.h"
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

MacroEvent move(std::int64_t t, int x, int y) {
    return {{"timestamp_ms", t}, {"type", "mouse_move"}, {"x", x}, {"y", y}};
}
MacroEvent click(std::int64_t t, int x, int y, bool pressed) {
    return {{"timestamp_ms", t}, {"type", "mouse_click"}, {"x", x}, {"y", y}, {"button", "left"}, {"pressed", pressed}};
}
MacroEvent key(std::int64_t t, const char* text, bool pressed) {
    return {{"timestamp_ms", t}, {"type", pressed ? "key_press" : "key_release"}, {"key", text}};
}

std::string write_file(const test::TempDir& dir, const char* name, const std::vector<MacroEvent>& events) {
    const std::string file = (dir / name).string();
    save_macro(file, create_macro(name, 1920, 1080, events));
    return file;
}

// The synthesizer's calls that make input, without the set-up ("set_failsafe on", "set_pause 0").
std::vector<std::string> input_calls(platform::fake::FakePlatform& platform) {
    std::vector<std::string> calls = platform.synthesizer().calls();
    std::erase_if(calls, [](const std::string& call) { return call.starts_with("set_"); });
    return calls;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The lines that start with prefix, in order.
std::vector<std::string> lines_starting(const std::string& text, std::string_view prefix) {
    std::vector<std::string> lines = lines_of(text);
    std::erase_if(lines, [&](const std::string& line) { return !line.starts_with(prefix); });
    return lines;
}

// Plays in-process and returns the exit code with what went to each stream.
struct PlayRun {
    int code;
    std::string out;
    std::string err;
};
PlayRun play(platform::fake::FakePlatform& platform, const std::vector<std::string_view>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = run_play(parse_arguments(arguments), platform, out, err);
    return {code, out.str(), err.str()};
}

// Standard output that the player's thread writes while the test reads it, under a lock.
class SharedOutput : public std::streambuf {
public:
    std::ostream& stream() { return _stream; }
    std::string text() const {
        std::lock_guard lock(_mutex);
        return _text;
    }
    // The last complete line, or "".
    std::string last_line() const {
        std::lock_guard lock(_mutex);
        const std::vector<std::string> lines = lines_of(_text);
        return lines.empty() ? std::string() : lines.back();
    }
    // Waits until the line has come this many times; false when it never did (a hang).
    bool wait_for_line(const std::string& line, std::size_t times = 1) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(60), [&] {
            const std::vector<std::string> lines = lines_of(_text);
            return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line)) >= times;
        });
    }

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char text = traits_type::to_char_type(c);
            xsputn(&text, 1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        std::lock_guard lock(_mutex);
        _text.append(text, static_cast<std::size_t>(count));
        _changed.notify_all();
        return count;
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::string _text;
    std::ostream _stream{this};
};

// --report FILE after each way a run can end: valid JSON with the report's members, the events it counts being
// the input the synthesizer was asked for, and no pacing_seed without random pauses.
TEST(CliPlayCommand, TheReportFileIsWrittenHoweverTheRunEnds) {
    struct Case {
        const char* label;
        std::vector<MacroEvent> events;
        std::vector<std::string_view> options;
        bool stop_with_ctrl_c;
        int code;
        std::size_t events_played;
    };
    const Case cases[] = {
        {"finished",
         {move(0, 10, 10), click(5, 10, 10, true), click(10, 10, 10, false), key(15, "a", true), key(20, "a", false)},
         {"--loops", "2"},
         false,
         EXIT_OK,
         10},
        // A minute's wait after the first move, ended by Ctrl+C.
        {"stopped", {move(0, 10, 10), move(60000, 20, 20)}, {}, true, EXIT_STOPPED, 1},
        // The second move puts the pointer in the corner, and the synthesizer refuses the third.
        {"failsafe", {move(0, 10, 10), move(5, 0, 0), move(10, 5, 5)}, {}, false, EXIT_FAILSAFE, 2},
    };
    const auto before = std::signal(SIGINT, ignore_signal);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const test::TempDir dir;
        const std::string file = write_file(dir, "m.json", c.events);
        const std::string report = (dir / "report.json").string();
        std::vector<std::string_view> arguments = {"play", file, "--report", report};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        platform::fake::FakePlatform platform;
        std::ostringstream out;
        std::ostringstream err;
        int code = -1;
        std::thread command([&] { code = run_play(parse_arguments(arguments), platform, out, err); });
        if (c.stop_with_ctrl_c) {
            EXPECT_TRUE(platform.synthesizer().wait_for_calls(3, 60)); // set_failsafe, set_pause, move_to
            std::raise(SIGINT);
        }
        command.join();

        EXPECT_EQ(code, c.code) << err.str();
        const std::vector<std::string> made = input_calls(platform);
        EXPECT_EQ(made.size(), c.events_played) << ::testing::PrintToString(made);
        const nlohmann::ordered_json written = nlohmann::ordered_json::parse(test::read_bytes(report));
        std::vector<std::string> members;
        for (const auto& [name, value] : written.items()) {
            members.push_back(name);
        }
        EXPECT_EQ(members, (std::vector<std::string>{"events", "lateness_ms", "drift_ms", "achieved_speed"}));
        EXPECT_EQ(written["events"], made.size());
        EXPECT_TRUE(written["lateness_ms"]["median"].is_number());
        EXPECT_TRUE(written["lateness_ms"]["p99"].is_number());
        EXPECT_TRUE(written["lateness_ms"]["worst"].is_number());
        EXPECT_TRUE(written["drift_ms"].is_number());
        EXPECT_TRUE(written["achieved_speed"].is_number() || written["achieved_speed"].is_null());
        EXPECT_EQ(test::list_folder(dir.path()), "m.json report.json") << "no temporary file is left";
    }
    std::signal(SIGINT, before);
}

// A report that could not be written is told before anything is played: a missing folder, or the macro file
// itself, which stays as it was.
TEST(CliPlayCommand, AReportThatCannotBeWrittenRefusesBeforeAnyInput) {
    const test::TempDir dir;
    const std::string file = write_file(dir, "m.json", {move(0, 10, 10)});
    const std::string saved = test::read_bytes(file);
    platform::fake::FakePlatform platform;

    const PlayRun missing = play(platform, {"play", file, "--report", (dir / "no-such-folder" / "r.json").string()});
    EXPECT_EQ(missing.code, EXIT_ERROR);
    EXPECT_TRUE(missing.err.starts_with("korvel-cli: cannot write the report: ")) << missing.err;
    EXPECT_EQ(missing.out, "");

    const PlayRun itself = play(platform, {"play", file, "--report", file});
    EXPECT_EQ(itself.code, EXIT_USAGE);
    EXPECT_EQ(itself.err,
              "korvel-cli: the report would replace the macro file " + file + ": give --report another file\n");
    EXPECT_EQ(test::read_bytes(file), saved);

    EXPECT_TRUE(input_calls(platform).empty()) << ::testing::PrintToString(platform.synthesizer().calls());
}

// --report - and --timing put the report after the line that tells how the run ended: the report's line, then
// its JSON on one line, which with random pauses carries the seed that was printed before the first pass.
TEST(CliPlayCommand, TimingAndTheReportOnStandardOutputFollowTheResult) {
    const test::TempDir dir;
    const std::string file = write_file(dir, "m.json", {move(0, 10, 10), move(10, 20, 20), move(20, 30, 30)});
    platform::fake::FakePlatform platform;
    const PlayRun run = play(
        platform, {"play", file, "--loops", "2", "--pass-pause", "1-3", "--seed", "7", "--timing", "--report", "-"});

    ASSERT_EQ(run.code, EXIT_OK) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 7u) << run.out;
    EXPECT_EQ(lines[0], "Pause seed: 7");
    EXPECT_EQ(lines[1], "Playing loop 1");
    EXPECT_TRUE(lines[2].starts_with("Waiting ") && lines[2].ends_with(" ms before loop 2")) << lines[2];
    EXPECT_EQ(lines[3], "Playing loop 2");
    EXPECT_EQ(lines[4], "Playback finished");
    EXPECT_TRUE(lines[5].starts_with("6 events: late by ") && lines[5].find("; drift ") != std::string::npos)
        << lines[5];
    const nlohmann::ordered_json report = nlohmann::ordered_json::parse(lines[6]);
    EXPECT_EQ(report["events"], 6);
    EXPECT_EQ(report["pacing_seed"], 7);
    EXPECT_EQ(input_calls(platform).size(), 6u);

    // Without either option the output is as it always was.
    const PlayRun plain = play(platform, {"play", file});
    EXPECT_EQ(plain.out, "Playing loop 1\nPlayback finished\n");
}

// --json: nothing while playing, then one object on one line with the result, its message, the exit code and
// the report; a failed run also tells its error on standard error.
TEST(CliPlayCommand, JsonPrintsOneObjectWithTheResultAndTheReport) {
    const test::TempDir dir;
    const std::string file = write_file(dir, "m.json", {move(0, 10, 10), move(10, 20, 20)});
    platform::fake::FakePlatform platform;
    const PlayRun run = play(platform, {"play", file, "--json", "--loops", "2", "--pass-pause", "1-3", "--seed", "9"});
    ASSERT_EQ(run.code, EXIT_OK) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    const nlohmann::ordered_json object = nlohmann::ordered_json::parse(lines[0]);
    EXPECT_EQ(object["result"], "finished");
    EXPECT_EQ(object["message"], "Playback finished");
    EXPECT_EQ(object["exit_code"], 0);
    EXPECT_EQ(object["report"]["events"], 4);
    EXPECT_EQ(object["report"]["pacing_seed"], 9);

    platform.synthesizer().set_before_call([](const std::string& call) {
        if (call.starts_with("move_to")) {
            throw platform::PlatformError("the display went away");
        }
    });
    const PlayRun failed = play(platform, {"play", file, "--json"});
    platform.synthesizer().set_before_call({});
    EXPECT_EQ(failed.code, EXIT_ERROR);
    const nlohmann::ordered_json failure = nlohmann::ordered_json::parse(lines_of(failed.out).at(0));
    EXPECT_EQ(failure["result"], "failed");
    EXPECT_EQ(failure["message"], "the display went away");
    EXPECT_EQ(failure["exit_code"], EXIT_ERROR);
    EXPECT_EQ(failed.err, "korvel-cli: the display went away\n");
}

// A run with random pauses and no seed prints the seed it picked; given that seed, another run waits the same
// times before each pass, and so do two runs given one seed.
TEST(CliPlayCommand, ThePrintedSeedRepeatsTheRandomPauses) {
    const test::TempDir dir;
    const std::string file = write_file(dir, "m.json", {move(0, 10, 10)});
    platform::fake::FakePlatform platform;
    const auto waits = [](const PlayRun& run) { return lines_starting(run.out, "Waiting "); };

    const PlayRun picked = play(platform, {"play", file, "--loops", "5", "--pass-pause", "1-40"});
    ASSERT_EQ(picked.code, EXIT_OK) << picked.err;
    const std::vector<std::string> seed_lines = lines_starting(picked.out, "Pause seed: ");
    ASSERT_EQ(seed_lines.size(), 1u) << picked.out;
    EXPECT_TRUE(picked.out.starts_with(seed_lines[0] + "\nPlaying loop 1\n")) << picked.out;
    const std::string seed = seed_lines[0].substr(std::string("Pause seed: ").size());
    ASSERT_EQ(waits(picked).size(), 4u) << picked.out;
    EXPECT_EQ(waits(picked).back().substr(waits(picked).back().find(" ms ")), " ms before loop 5");

    const PlayRun repeated = play(platform, {"play", file, "--loops", "5", "--pass-pause", "1-40", "--seed", seed});
    EXPECT_EQ(repeated.out, picked.out);

    const PlayRun first = play(platform, {"play", file, "--loops", "5", "--pass-pause", "1-40", "--seed", "12345"});
    const PlayRun second = play(platform, {"play", file, "--loops", "5", "--pass-pause", "1-40", "--seed=12345"});
    EXPECT_TRUE(first.out.starts_with("Pause seed: 12345\n")) << first.out;
    EXPECT_EQ(waits(first).size(), 4u) << first.out;
    EXPECT_EQ(second.out, first.out);
}

// An endless playback of a long macro ends at its time limit, as finished, and lets go of the key it holds.
TEST(CliPlayCommand, StopAfterEndsAnEndlessPlaybackAsFinished) {
    const test::TempDir dir;
    std::vector<MacroEvent> events = {key(0, "a", true)};
    for (int t = 100; t <= 60000; t += 100) {
        events.push_back(move(t, t % 200 == 0 ? 10 : 20, 10));
    }
    const std::string file = write_file(dir, "m.json", events);
    platform::fake::FakePlatform platform;
    const PlayRun run = play(platform, {"play", file, "--infinite", "--stop-after", "1"});

    EXPECT_EQ(run.code, EXIT_OK) << run.err;
    EXPECT_EQ(run.out, std::string("Playing loop 1\n") + TIME_LIMIT_FINISH_TEXT + "\n");
    const std::vector<std::string> calls = input_calls(platform);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), "key_down a");
    EXPECT_EQ(calls.back(), "key_up a") << "the held key was let go";
    EXPECT_LT(calls.size(), 300u) << "a second of a minute's moves";
}

#ifndef _WIN32
// SIGUSR1 wakes StopSignals' wait and is counted as a pause toggle, never as a stop.
TEST(CliStopSignals, Sigusr1WakesTheWaitAndIsNoStop) {
    const auto before = std::signal(SIGUSR1, ignore_signal);
    {
        StopSignals signals;
        std::raise(SIGUSR1);
        std::raise(SIGUSR1);
        signals.wait(); // returns: the signals woke it
        EXPECT_FALSE(signals.requested());
        EXPECT_EQ(signals.take_pause_toggles(), 2);
        EXPECT_EQ(signals.take_pause_toggles(), 0);
    }
    EXPECT_EQ(std::signal(SIGUSR1, before), ignore_signal) << "the previous SIGUSR1 handler is back";
}

// A SIGUSR1 that comes before the playback starts (here while the synthesizer attaches) holds it before its first
// event: "Paused" with nothing played; the next one resumes it, and it plays to its end.
TEST(CliPlayCommand, Sigusr1BeforeTheFirstEventHoldsTheRunUntilTheNext) {
    const auto before = std::signal(SIGUSR1, ignore_signal);
    const test::TempDir dir;
    const std::string file = write_file(dir, "m.json", {move(0, 10, 10), key(10, "a", true), key(20, "a", false)});
    platform::fake::FakePlatform platform;
    SharedOutput out;
    std::atomic<int> made_while_paused{0};
    std::atomic<bool> attached{false};
    platform.synthesizer().set_before_call([&](const std::string& call) {
        if (call == "set_failsafe on" && !attached.exchange(true)) {
            std::raise(SIGUSR1); // on the command's thread, as the adapter is made
        } else if (!call.starts_with("set_") && out.last_line() == PAUSED_PROGRESS_TEXT) {
            ++made_while_paused;
        }
    });
    std::ostringstream err;
    int code = -1;
    std::thread command([&] { code = run_play(parse_arguments({"play", file}), platform, out.stream(), err); });
    const bool paused = out.wait_for_line(PAUSED_PROGRESS_TEXT);
    const std::vector<std::string> while_paused = input_calls(platform);
    std::raise(SIGUSR1);
    command.join();
    std::signal(SIGUSR1, before);

    ASSERT_TRUE(paused) << out.text();
    EXPECT_TRUE(while_paused.empty()) << ::testing::PrintToString(while_paused);
    EXPECT_EQ(code, EXIT_OK) << err.str();
    EXPECT_EQ(out.text(), "Playing loop 1\nPaused\nPlaying loop 1\nPlayback finished\n");
    EXPECT_EQ(input_calls(platform), (std::vector<std::string>{"move_to 10 10", "key_down a", "key_up a"}));
    EXPECT_EQ(made_while_paused.load(), 0);
}

// In the middle of an endless playback: SIGUSR1 pauses it (no input comes while "Paused" is the last notice),
// the next resumes it, and it plays on, so the pause was no stop; paused again, Ctrl+C stops it at once.
TEST(CliPlayCommand, Sigusr1PausesAndResumesAndCtrlCStopsAPausedRun) {
    const auto before_usr1 = std::signal(SIGUSR1, ignore_signal);
    const auto before_int = std::signal(SIGINT, ignore_signal);
    const test::TempDir dir;
    const std::string file =
        write_file(dir, "m.json", {key(0, "a", true), move(20, 10, 10), move(40, 20, 20), move(60, 30, 30)});
    platform::fake::FakePlatform platform;
    SharedOutput out;
    std::atomic<int> made_while_paused{0};
    std::atomic<bool> stopping{false}; // from then on, letting go of the key is due
    platform.synthesizer().set_before_call([&](const std::string& call) {
        if (!stopping && !call.starts_with("set_") && out.last_line() == PAUSED_PROGRESS_TEXT) {
            ++made_while_paused;
        }
    });
    std::ostringstream err;
    int code = -1;
    std::thread command([&] {
        code = run_play(parse_arguments({"play", file, "--infinite"}), platform, out.stream(), err);
    });
    const auto calls_made = [&] { return platform.synthesizer().calls().size(); };

    const bool playing = platform.synthesizer().wait_for_calls(4, 60); // set_failsafe, set_pause, then playing
    std::raise(SIGUSR1);
    const bool paused = out.wait_for_line(PAUSED_PROGRESS_TEXT);
    // Any call now would be input while paused: none comes.
    const std::size_t at_pause = calls_made();
    const bool moved_while_paused = platform.synthesizer().wait_for_calls(at_pause + 1, 0.3);
    std::raise(SIGUSR1);
    const bool resumed = platform.synthesizer().wait_for_calls(at_pause + 4, 60);
    std::raise(SIGUSR1);
    const bool paused_again = out.wait_for_line(PAUSED_PROGRESS_TEXT, 2);
    const std::size_t at_stop = input_calls(platform).size();
    stopping = true;
    std::raise(SIGINT);
    command.join();
    std::signal(SIGUSR1, before_usr1);
    std::signal(SIGINT, before_int);

    ASSERT_TRUE(playing);
    ASSERT_TRUE(paused) << out.text();
    EXPECT_FALSE(moved_while_paused) << ::testing::PrintToString(platform.synthesizer().calls());
    EXPECT_TRUE(resumed) << "it played on after the pause";
    ASSERT_TRUE(paused_again) << out.text();
    EXPECT_EQ(code, EXIT_STOPPED) << err.str();
    EXPECT_EQ(made_while_paused.load(), 0);
    // On resuming, the notice from before the pause comes again.
    const std::vector<std::string> lines = lines_of(out.text());
    const auto pause = std::find(lines.begin(), lines.end(), PAUSED_PROGRESS_TEXT);
    ASSERT_TRUE(pause != lines.begin() && pause + 1 != lines.end()) << out.text();
    EXPECT_EQ(*(pause + 1), *(pause - 1));
    EXPECT_TRUE(out.text().ends_with("Paused\nPlayback stopped\n")) << out.text();
    // The stop let go of the key and played nothing more.
    const std::vector<std::string> calls = input_calls(platform);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(at_stop), calls.end()),
              (std::vector<std::string>{"key_up a"}));
}
#endif

} // namespace
} // namespace korvel::cli
