// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli's command line: what each accepted form means, and the message for each refused one.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/check_command.h"
#include "app/cli/exit_codes.h"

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

TEST(CliArguments, RefusedCommandLinesSayWhatIsWrong) {
    const Refused cases[] = {
        {{}, "missing command: check or play"},
        {{"run", "m.json"}, "unknown command \"run\": use check or play"},
        {{"--speed", "2", "play", "m.json"}, "a command comes first: check or play, not \"--speed\""},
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
