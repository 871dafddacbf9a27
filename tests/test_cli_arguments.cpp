// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli's command line: what each accepted form means, and the message for each refused one.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/check_command.h"
#include "app/cli/command_help.h"
#include "app/cli/exit_codes.h"
#include "tests/test_support.h"

namespace korvel::cli {
namespace {

struct Accepted {
    std::vector<std::string_view> arguments;
    Command command;
    std::string file;
    double speed;
    double loops;
    bool infinite;
    bool scale;
};

TEST(CliArguments, AcceptedCommandLines) {
    const Accepted cases[] = {
        {{"check", "m.json"}, Command::check, "m.json", 1.0, 1, false, false},
        {{"play", "m.json"}, Command::play, "m.json", 1.0, 1, false, false},
        {{"play", "m.json", "--speed", "2", "--loops", "3", "--scale"}, Command::play, "m.json", 2.0, 3, false, true},
        {{"play", "--speed=0.5", "--infinite", "m.json"}, Command::play, "m.json", 0.5, 1, true, false},
        {{"play", "m.json", "--speed", "2x"}, Command::play, "m.json", 2.0, 1, false, false},
        {{"play", "m.json", "--speed", "1.0"}, Command::play, "m.json", 1.0, 1, false, false},
        {{"play", "m.json", "--speed", "7.3x"}, Command::play, "m.json", 7.3, 1, false, false},
        {{"play", "m.json", "--speed", "0.1"}, Command::play, "m.json", 0.1, 1, false, false},
        {{"play", "m.json", "--speed", "20X"}, Command::play, "m.json", 20.0, 1, false, false},
        {{"play", "m.json", "--loops=100000"}, Command::play, "m.json", 1.0, 100000, false, false},
        {{"play", "--", "--odd-name.json"}, Command::play, "--odd-name.json", 1.0, 1, false, false},
        {{"check", "-"}, Command::check, "-", 1.0, 1, false, false},
        {{"play", "m.json", "--help"}, Command::help, "", 1.0, 1, false, false},
        {{"-h"}, Command::help, "", 1.0, 1, false, false},
        {{"--version"}, Command::version, "", 1.0, 1, false, false},
    };
    // The two flags of monitor layouts, each on its own command.
    EXPECT_TRUE(parse_arguments({"check", "--here", "m.json"}).here);
    EXPECT_FALSE(parse_arguments({"check", "m.json"}).here);
    EXPECT_TRUE(parse_arguments({"play", "m.json", "--accept-missing-monitors"}).playback.accept_missing_monitors);
    EXPECT_FALSE(parse_arguments({"play", "m.json"}).playback.accept_missing_monitors);
    for (const Accepted& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CommandLine line = parse_arguments(c.arguments);
        EXPECT_EQ(line.command, c.command);
        EXPECT_EQ(line.file.string(), c.file);
        EXPECT_EQ(line.playback.speed, c.speed);
        EXPECT_EQ(line.playback.loop_count, c.loops);
        EXPECT_EQ(line.playback.infinite_playback, c.infinite);
        EXPECT_EQ(line.playback.scale_coordinates, c.scale);
    }
}

struct Refused {
    std::vector<std::string_view> arguments;
    std::string message;
};

// Each command line is refused with its message.
void expect_refused(std::span<const Refused> cases) {
    for (const Refused& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        try {
            parse_arguments(c.arguments);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(CliArguments, RefusedCommandLinesSayWhatIsWrong) {
    const Refused cases[] = {
        {{}, "missing command: check, play, record, info, trim, thin, retime, scale, merge, cut or export"},
        {{"run", "m.json"},
         "unknown command \"run\": use check, play, record, info, trim, thin, retime, scale, merge, cut or export"},
        {{"--speed", "2", "play", "m.json"},
         "a command comes first: check, play, record, info, trim, thin, retime, scale, merge, cut or export, not "
         "\"--speed\""},
        {{"check"}, "check needs a FILE"},
        {{"play", "--scale"}, "play needs a FILE"},
        {{"check", "a.json", "b.json"}, "unexpected argument \"b.json\": give one FILE"},
        {{"check", "m.json", "--scale"}, "check takes only --here and FILE: \"--scale\" is for play"},
        {{"check", "m.json", "--accept-missing-monitors"},
         "check takes only --here and FILE: \"--accept-missing-monitors\" is for play"},
        {{"play", "m.json", "--here"}, "\"--here\" is for check, not play"},
        {{"check", "--here", "m.json", "--here"}, "--here given twice"},
        {{"check", "--here=yes", "m.json"}, "--here takes no value"},
        {{"play", "m.json", "--fast"}, "unknown option \"--fast\""},
        {{"play", "m.json", "--speed"}, "--speed needs a value"},
        {{"play", "m.json", "--speed", "21"},
         "invalid speed \"21\": use a number from 0.1 to 20 (0.5, 1, 2x, 7.3x, ...)"},
        {{"play", "m.json", "--speed", "0"},
         "invalid speed \"0\": use a number from 0.1 to 20 (0.5, 1, 2x, 7.3x, ...)"},
        {{"play", "m.json", "--speed", "0.09x"},
         "invalid speed \"0.09x\": use a number from 0.1 to 20 (0.5, 1, 2x, 7.3x, ...)"},
        {{"play", "m.json", "--speed=fast"},
         "invalid speed \"fast\": use a number from 0.1 to 20 (0.5, 1, 2x, 7.3x, ...)"},
        {{"play", "m.json", "--speed", "2xx"},
         "invalid speed \"2xx\": use a number from 0.1 to 20 (0.5, 1, 2x, 7.3x, ...)"},
        {{"play", "m.json", "--speed", "nan"},
         "invalid speed \"nan\": use a number from 0.1 to 20 (0.5, 1, 2x, 7.3x, ...)"},
        {{"play", "m.json", "--speed", "inf"},
         "invalid speed \"inf\": use a number from 0.1 to 20 (0.5, 1, 2x, 7.3x, ...)"},
        {{"play", "m.json", "--loops", "0"}, "invalid loop count \"0\": use a whole number from 1 to 100000"},
        {{"play", "m.json", "--loops", "100001"}, "invalid loop count \"100001\": use a whole number from 1 to 100000"},
        {{"play", "m.json", "--loops", "2.5"}, "invalid loop count \"2.5\": use a whole number from 1 to 100000"},
        {{"play", "m.json", "--loops", "-1"}, "invalid loop count \"-1\": use a whole number from 1 to 100000"},
        {{"play", "m.json", "--loops", "2", "--infinite"}, "--loops and --infinite cannot be used together"},
        {{"play", "m.json", "--speed", "1", "--speed", "2"}, "--speed given twice"},
        {{"play", "m.json", "--scale", "--scale"}, "--scale given twice"},
        {{"play", "m.json", "--infinite=yes"}, "--infinite takes no value"},
        {{"--version", "x"}, "--version takes no arguments"},
    };
    expect_refused(cases);
}

// record's options as the recording receives them, and its refusals.
TEST(CliArguments, RecordOptions) {
    const CommandLine plain = parse_arguments({"record", "-o", "take.json"});
    EXPECT_EQ(plain.command, Command::record);
    EXPECT_EQ(plain.record.output, "take.json");
    EXPECT_FALSE(plain.record.duration_ms || plain.record.until_key || plain.record.keyboard || plain.record.no_moves);

    const CommandLine full = parse_arguments(
        {"record", "--keyboard", "--output=-", "--duration", "2.5", "--no-moves", "--until-key", "ctrl+alt+s"});
    EXPECT_EQ(full.record.output, "-");
    EXPECT_EQ(full.record.duration_ms, 2500.0);
    EXPECT_TRUE(full.record.keyboard && full.record.no_moves);
    ASSERT_TRUE(full.record.until_key);
    EXPECT_EQ(full.record.until_key->key, "s");
    EXPECT_TRUE(full.record.until_key->modifiers.has(platform::Modifier::Ctrl));
    EXPECT_TRUE(full.record.until_key->modifiers.has(platform::Modifier::Alt));

    const Refused cases[] = {
        {{"record"}, "record needs -o FILE (- writes the macro on standard output)"},
        {{"record", "take.json"}, "unexpected argument \"take.json\": record takes options only (-o FILE)"},
        {{"record", "-o"}, "-o needs a value"},
        {{"record", "-o", ""}, "-o needs a file name, or - for standard output"},
        {{"record", "-o", "a.json", "--output", "b.json"}, "-o given twice"},
        {{"record", "-o", "a.json", "--keyboard=yes"}, "--keyboard takes no value"},
        {{"record", "-o", "a.json", "--speed", "2"}, "\"--speed\" is not an option of record"},
        {{"record", "-o", "a.json", "--duration", "0"},
         "invalid --duration \"0\": use seconds above 0, up to 3599999, such as 30 or 2.5"},
        {{"record", "-o", "a.json", "--duration", "-3"},
         "invalid --duration \"-3\": use seconds above 0, up to 3599999, such as 30 or 2.5"},
        {{"record", "-o", "a.json", "--duration", "1e3"},
         "invalid --duration \"1e3\": use seconds above 0, up to 3599999, such as 30 or 2.5"},
        {{"record", "-o", "a.json", "--until-key", "Ctrl"},
         "invalid --until-key \"Ctrl\": use a key as the Shortcuts dialog names it, such as F12, Pause or Ctrl+Alt+S"},
    };
    expect_refused(cases);
}

// The playback controls, each as PlaybackOptions receives it; what is not given keeps the player's default.
struct Controls {
    std::vector<std::string_view> arguments;
    double min_press_ms;
    std::optional<double> fixed_gap_ms;
    PassPause pass_pause;
    std::optional<std::uint64_t> seed;
    std::optional<double> stop_after_ms;
    std::optional<std::string> report;
    bool timing;
};

TEST(CliArguments, PlaybackControlsReachThePlaybackOptions) {
    const std::nullopt_t none = std::nullopt;
    const Controls cases[] = {
        {{"play", "m.json"}, 5, none, {}, none, none, none, false},
        {{"play", "m.json", "--min-press", "0"}, 0, none, {}, none, none, none, false},
        {{"play", "m.json", "--min-press=2.5"}, 2.5, none, {}, none, none, none, false},
        {{"play", "m.json", "--min-press", "1000"}, 1000, none, {}, none, none, none, false},
        {{"play", "m.json", "--fixed-gap", "0"}, 5, 0.0, {}, none, none, none, false},
        {{"play", "m.json", "--fixed-gap=12.5"}, 5, 12.5, {}, none, none, none, false},
        {{"play", "m.json", "--fixed-gap", "3600000"}, 5, 3600000.0, {}, none, none, none, false},
        {{"play", "m.json", "--pass-pause", "500"}, 5, none, PassPause::fixed(500), none, none, none, false},
        {{"play", "m.json", "--pass-pause=200-1500"}, 5, none, PassPause::between(200, 1500), none, none, none, false},
        {{"play", "m.json", "--pass-pause", "100-100"}, 5, none, PassPause::fixed(100), none, none, none, false},
        {{"play", "m.json", "--pass-pause", "0-0.5", "--seed", "18446744073709551615"},
         5,
         none,
         PassPause::between(0, 0.5),
         UINT64_MAX,
         none,
         none,
         false},
        {{"play", "--seed=0", "m.json", "--pass-pause", "1-2"},
         5,
         none,
         PassPause::between(1, 2),
         0,
         none,
         none,
         false},
        {{"play", "m.json", "--stop-after", "01:30:00"}, 5, none, {}, none, 5400000.0, none, false},
        {{"play", "m.json", "--stop-after", "1:02:03"}, 5, none, {}, none, 3723000.0, none, false},
        {{"play", "m.json", "--stop-after=90:00"}, 5, none, {}, none, 5400000.0, none, false},
        {{"play", "m.json", "--stop-after", "45"}, 5, none, {}, none, 45000.0, none, false},
        {{"play", "m.json", "--stop-after", "999:59:59"}, 5, none, {}, none, 3599999000.0, none, false},
        {{"play", "m.json", "--report", "out.json"}, 5, none, {}, none, none, "out.json", false},
        {{"play", "m.json", "--report=-", "--timing"}, 5, none, {}, none, none, "-", true},
    };
    for (const Controls& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CommandLine line = parse_arguments(c.arguments);
        EXPECT_EQ(line.file.string(), "m.json");
        EXPECT_EQ(line.playback.min_press_ms, c.min_press_ms);
        EXPECT_EQ(line.playback.fixed_gap_ms, c.fixed_gap_ms);
        EXPECT_EQ(line.playback.pass_pause.min_ms, c.pass_pause.min_ms);
        EXPECT_EQ(line.playback.pass_pause.max_ms, c.pass_pause.max_ms);
        EXPECT_EQ(line.playback.pacing_seed, c.seed);
        EXPECT_EQ(line.playback.stop_after_ms, c.stop_after_ms);
        EXPECT_EQ(line.report ? std::optional<std::string>(line.report->string()) : std::nullopt, c.report);
        EXPECT_EQ(line.timing, c.timing);
    }
}

TEST(CliArguments, RefusedPlaybackControlsSayWhatIsWrong) {
    const std::string min_press = ": use milliseconds from 0 to 1000, such as 5 or 2.5 (0 turns it off)";
    const std::string fixed_gap = ": use milliseconds from 0 to 3600000, such as 40 or 12.5";
    const std::string pass_pause = ": use MS or MIN-MAX, milliseconds from 0 to 3600000, such as 500 or 200-1500";
    const std::string seed = ": use a whole number from 0 to 18446744073709551615";
    const std::string stop_after = ": use HH:MM:SS, MM:SS or seconds, from 1 second to 999:59:59";
    const std::string seed_alone =
        "--seed is only for a random pause between passes: --pass-pause MIN-MAX with MIN below MAX";
    const Refused cases[] = {
        {{"play", "m.json", "--min-press", "1001"}, "invalid minimum press \"1001\"" + min_press},
        {{"play", "m.json", "--min-press", "-1"}, "invalid minimum press \"-1\"" + min_press},
        {{"play", "m.json", "--min-press", "5ms"}, "invalid minimum press \"5ms\"" + min_press},
        {{"play", "m.json", "--min-press", "1e2"}, "invalid minimum press \"1e2\"" + min_press},
        {{"play", "m.json", "--min-press", "nan"}, "invalid minimum press \"nan\"" + min_press},
        {{"play", "m.json", "--min-press", " 5"}, "invalid minimum press \" 5\"" + min_press},
        {{"play", "m.json", "--min-press="}, "invalid minimum press \"\"" + min_press},
        {{"play", "m.json", "--min-press"}, "--min-press needs a value"},
        {{"play", "m.json", "--min-press", "1", "--min-press=2"}, "--min-press given twice"},
        {{"play", "m.json", "--fixed-gap", "3600001"}, "invalid fixed gap \"3600001\"" + fixed_gap},
        {{"play", "m.json", "--fixed-gap=+5"}, "invalid fixed gap \"+5\"" + fixed_gap},
        {{"play", "m.json", "--fixed-gap", "1", "--fixed-gap", "1"}, "--fixed-gap given twice"},
        {{"play", "m.json", "--pass-pause", "500-100"},
         "invalid pause between passes \"500-100\": MIN is more than MAX"},
        {{"play", "m.json", "--pass-pause", "100-"}, "invalid pause between passes \"100-\"" + pass_pause},
        {{"play", "m.json", "--pass-pause", "-100"}, "invalid pause between passes \"-100\"" + pass_pause},
        {{"play", "m.json", "--pass-pause", "1-2-3"}, "invalid pause between passes \"1-2-3\"" + pass_pause},
        {{"play", "m.json", "--pass-pause", "0-3600001"}, "invalid pause between passes \"0-3600001\"" + pass_pause},
        {{"play", "m.json", "--pass-pause", "5 - 10"}, "invalid pause between passes \"5 - 10\"" + pass_pause},
        {{"play", "m.json", "--pass-pause", "1", "--pass-pause", "2"}, "--pass-pause given twice"},
        {{"play", "m.json", "--seed", "5"}, seed_alone},
        {{"play", "m.json", "--seed", "5", "--pass-pause", "100"}, seed_alone},
        {{"play", "m.json", "--seed", "5", "--pass-pause", "100-100"}, seed_alone},
        {{"play", "m.json", "--pass-pause", "1-2", "--seed", "-1"}, "invalid seed \"-1\"" + seed},
        {{"play", "m.json", "--pass-pause", "1-2", "--seed", "18446744073709551616"},
         "invalid seed \"18446744073709551616\"" + seed},
        {{"play", "m.json", "--pass-pause", "1-2", "--seed", "0x10"}, "invalid seed \"0x10\"" + seed},
        {{"play", "m.json", "--pass-pause", "1-2", "--seed", "1.5"}, "invalid seed \"1.5\"" + seed},
        {{"play", "m.json", "--pass-pause", "1-2", "--seed", "1", "--seed", "1"}, "--seed given twice"},
        {{"play", "m.json", "--stop-after", "0"}, "invalid time limit \"0\"" + stop_after},
        {{"play", "m.json", "--stop-after", "00:00:00"}, "invalid time limit \"00:00:00\"" + stop_after},
        {{"play", "m.json", "--stop-after", "1:60"}, "invalid time limit \"1:60\"" + stop_after},
        {{"play", "m.json", "--stop-after", "1:2:03"}, "invalid time limit \"1:2:03\"" + stop_after},
        {{"play", "m.json", "--stop-after", "1:00:00:00"}, "invalid time limit \"1:00:00:00\"" + stop_after},
        {{"play", "m.json", "--stop-after", "1000:00:00"}, "invalid time limit \"1000:00:00\"" + stop_after},
        {{"play", "m.json", "--stop-after", "3600000"}, "invalid time limit \"3600000\"" + stop_after},
        {{"play", "m.json", "--stop-after", "1.5"}, "invalid time limit \"1.5\"" + stop_after},
        {{"play", "m.json", "--stop-after", ":30"}, "invalid time limit \":30\"" + stop_after},
        {{"play", "m.json", "--stop-after", "1:"}, "invalid time limit \"1:\"" + stop_after},
        {{"play", "m.json", "--stop-after", "1", "--stop-after", "2"}, "--stop-after given twice"},
        {{"play", "m.json", "--report="}, "--report needs a file name, or - for standard output"},
        {{"play", "m.json", "--report"}, "--report needs a value"},
        {{"play", "m.json", "--report", "a.json", "--report", "-"}, "--report given twice"},
        {{"play", "m.json", "--timing=yes"}, "--timing takes no value"},
        {{"play", "m.json", "--timing", "--timing"}, "--timing given twice"},
        {{"play", "m.json", "--json", "--timing"},
         "--json holds the timing report already: leave out --timing and --report -"},
        {{"play", "m.json", "--json", "--report", "-"},
         "--json holds the timing report already: leave out --timing and --report -"},
        {{"check", "m.json", "--timing"}, "check takes only --here and FILE: \"--timing\" is for play"},
        {{"check", "m.json", "--report", "r.json"}, "check takes only --here and FILE: \"--report\" is for play"},
    };
    expect_refused(cases);
}

// --help names every option of play, so that a new one cannot go undocumented, and says that pausing from
// outside is for POSIX systems only.
TEST(CliArguments, HelpNamesEveryOption) {
    const std::string help = help_text();
    for (const char* option : {"--speed S", "--loops N", "--infinite", "--scale", "--accept-missing-monitors",
                               "--min-press MS", "--fixed-gap MS", "--pass-pause MS", "--pass-pause MIN-MAX",
                               "--seed N", "--stop-after HH:MM:SS", "--report FILE", "--timing", "--json"}) {
        // Each at the start of its own entry.
        EXPECT_NE(help.find(std::string("\n  ") + option), std::string::npos) << option;
    }
    EXPECT_NE(test::flattened(help).find("sending it SIGUSR1"), std::string::npos);
    EXPECT_NE(test::flattened(help).find("POSIX systems only: Windows has no SIGUSR1"), std::string::npos);
}

// A command line on which each option of the command can stand alone (record's -o is added unless it is the
// option), and a value each kind of option value accepts.
std::vector<std::string_view> base_line(std::string_view command) {
    if (command == "merge") {
        return {"merge", "a.json", "b.json"};
    }
    if (command == "record") {
        return {"record"};
    }
    return {command, "m.json"};
}

std::string_view sample_value(std::string_view value) {
    static const std::pair<std::string_view, std::string_view> samples[] = {
        {"FILE", "x.json"},    {"OTHER", "x.json"}, {"WIDTHxHEIGHT", "10x10"}, {"HH:MM:SS", "1"}, {"MIN-MAX", "1-2"},
        {"FORMAT", "xdotool"}, {"KEY", "F12"},
    };
    for (const auto& [kind, sample] : samples) {
        if (kind == value) {
            return sample;
        }
    }
    return "1";
}

// Each command's --help is its own; every option its help names is one its parser takes, under each of its names.
TEST(CliArguments, EachCommandsHelpTellsOptionsItsParserTakes) {
    for (const CommandHelp& command : command_help()) {
        SCOPED_TRACE(std::string(command.name));
        for (std::vector<std::string_view> asked :
             {std::vector<std::string_view>{command.name, "--help"}, base_line(command.name)}) {
            if (asked.back() != "--help") {
                asked.push_back("-h");
            }
            const CommandLine help = parse_arguments(asked);
            EXPECT_EQ(help.command, Command::help);
            EXPECT_EQ(help.help_topic, command.name);
        }
        const std::string text = command_help_text(command);
        EXPECT_TRUE(text.starts_with("Usage: korvel-cli " + std::string(command.name) + " ")) << text;
        EXPECT_NE(text.find("\nExit codes:\n"), std::string::npos);

        for (const OptionHelp& option : command.options) {
            for (const std::string_view name : {option.name, option.alias}) {
                if (name.empty()) {
                    continue;
                }
                std::vector<std::string_view> arguments = base_line(command.name);
                if (command.name == "record" && name != "-o" && name != "--output") {
                    arguments.insert(arguments.end(), {"-o", "x.json"});
                }
                if (name == "--seed") {
                    arguments.insert(arguments.end(), {"--pass-pause", "1-2"});
                }
                arguments.push_back(name);
                if (!option.value.empty()) {
                    arguments.push_back(sample_value(option.value));
                }
                SCOPED_TRACE(::testing::PrintToString(arguments));
                EXPECT_NO_THROW(parse_arguments(arguments));
            }
        }
    }
    EXPECT_EQ(parse_arguments({"--help"}).help_topic, "");
    EXPECT_EQ(parse_arguments({"play", "--", "--help"}).file, "--help") << "after --, a file's name";
}

TEST(CliArguments, EveryLoadProblemHasItsOwnDocumentedExitCode) {
    const std::pair<LoadProblem, int> cases[] = {
        {LoadProblem::none, EXIT_OK},
        {LoadProblem::invalid_json, EXIT_INVALID_JSON},
        {LoadProblem::not_utf8, EXIT_INVALID_JSON},
        {LoadProblem::invalid_macro, EXIT_INVALID_MACRO},
        {LoadProblem::unreadable_file, EXIT_UNREADABLE},
        {LoadProblem::other, EXIT_ERROR},
    };
    const std::string help = help_text();
    for (const auto& [problem, code] : cases) {
        EXPECT_EQ(exit_code_for(problem), code) << static_cast<int>(problem);
    }
    // Every code the program can return is explained in --help, in the table's form "  N  ...".
    for (int code : {EXIT_OK, EXIT_ERROR, EXIT_USAGE, EXIT_INVALID_JSON, EXIT_INVALID_MACRO, EXIT_UNREADABLE,
                     EXIT_STOPPED, EXIT_FAILSAFE, EXIT_BUSY}) {
        EXPECT_NE(help.find("\n  " + std::to_string(code) + "  "), std::string::npos) << code;
    }
}

} // namespace
} // namespace korvel::cli
