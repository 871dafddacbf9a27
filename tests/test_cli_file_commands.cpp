// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli's file commands as a script runs them: a table of command lines with their exit code, what
// they print and, for the transforms, the macro they write (valid, its timestamps, members of other programs
// kept); then the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/exit_codes.h"
#include "app/cli/file_commands.h"
#include "app/document/compact_reader.h"
#include "app/document/json_reader.h"
#include "app/document/json_writer.h"
#include "app/document/monitor_layout.h"
#include "tests/test_support.h"

namespace korvel::cli {
namespace {

using Json = nlohmann::ordered_json;

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

class FileCommands : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<MacroEvent> events = {
            {{"timestamp_ms", 1000}, {"type", "mouse_move"}, {"x", 10}, {"y", 20}},
            {{"timestamp_ms", 1010}, {"type", "mouse_move"}, {"x", 11}, {"y", 20}},
            {{"timestamp_ms", 1100}, {"type", "key_press"}, {"key", "a"}, {"note", "kept"}},
            {{"timestamp_ms", 1200}, {"type", "key_release"}, {"key", "a"}},
            {{"timestamp_ms", 1300}, {"type", "mouse_move"}, {"x", 400}, {"y", 300}},
        };
        MacroDocument document = create_macro("a", 800, 600, events, "2026-01-01T00:00:00+00:00");
        document["metadata"]["owner"] = "someone";
        test::write_bytes(dir / "a.json", write_json(document, "\n"));
        MacroDocument wide = create_macro("wide", 1600, 1200, {}, "2026-01-01T00:00:00+00:00");
        set_monitor_layout(wide, {{0, 0, 1600, 1200, 1.0, true}});
        test::write_bytes(dir / "wide.json", write_json(wide, "\n"));
    }

    Outcome run(std::vector<std::string> arguments, const std::string& input = "") {
        for (std::string& argument : arguments) {
            if (argument.ends_with(".json")) {
                argument = (dir / argument).string();
            }
        }
        const std::vector<std::string_view> views(arguments.begin(), arguments.end());
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        Outcome result;
        try {
            result.code = run_file_command(parse_arguments(views), in, out, err);
        } catch (const UsageError& error) {
            result.code = EXIT_USAGE;
            err << error.what();
        }
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    test::TempDir dir;
};

// The written macro's timestamps, after checking that it reads back as a valid macro.
std::vector<std::uint64_t> written_times(const std::string& text) {
    const CompactMacro macro = read_compact_macro(text);
    std::vector<std::uint64_t> times;
    for (std::size_t i = 0; i < macro.size(); ++i) {
        times.push_back(macro.record(i).timestamp_ms);
    }
    return times;
}

TEST_F(FileCommands, TransformsWriteAValidMacroWithTheirTimes) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::uint64_t> times;
    };
    const Case cases[] = {
        {{"trim", "a.json"}, {250, 260, 350, 450}},
        {{"trim", "a.json", "--lead-in", "0"}, {0, 10, 100, 200}},
        {{"thin", "a.json", "--min-distance", "5"}, {1000, 1100, 1200, 1300}},
        {{"thin", "a.json", "--min-interval=50"}, {1000, 1100, 1200, 1300}},
        {{"retime", "a.json", "--factor", "0.5"}, {500, 505, 550, 600, 650}},
        {{"retime", "a.json", "--fixed-gap", "7"}, {1000, 1007, 1014, 1021, 1028}},
        {{"retime", "a.json", "--max-gap", "20"}, {1000, 1010, 1030, 1050, 1070}},
        {{"cut", "a.json", "--from", "1010", "--to", "1150"}, {0, 90, 90}},
        {{"merge", "a.json", "a.json", "--gap", "100"}, {1000, 1010, 1100, 1200, 1300, 1400, 1410, 1500, 1600, 1700}},
    };
    for (const Case& c : cases) {
        const Outcome result = run(c.arguments);
        SCOPED_TRACE(c.arguments.front() + ": " + result.err);
        ASSERT_EQ(result.code, EXIT_OK);
        EXPECT_EQ(written_times(result.out), c.times);
        EXPECT_TRUE(result.err.empty());
        const Json written = parse_json(result.out);
        EXPECT_EQ(written["metadata"]["owner"], "someone");
    }
}

TEST_F(FileCommands, StandardInputInAndScalingLikeAnotherFile) {
    const Outcome piped = run({"retime", "-", "--factor", "2"}, test::read_bytes(dir / "a.json"));
    ASSERT_EQ(piped.code, EXIT_OK) << piped.err;
    EXPECT_EQ(written_times(piped.out), (std::vector<std::uint64_t>{2000, 2020, 2200, 2400, 2600}));

    const Outcome like = run({"scale", "a.json", "--like", "wide.json"});
    ASSERT_EQ(like.code, EXIT_OK) << like.err;
    const Json scaled = parse_json(like.out);
    EXPECT_EQ(scaled["events"][4]["x"], 800);
    EXPECT_EQ(scaled["metadata"]["screen_width"], 1600);
    EXPECT_EQ(recorded_monitor_layout(scaled), (MonitorLayout{{0, 0, 1600, 1200, 1.0, true}}));
    const Outcome sized = run({"scale", "a.json", "--to", "400x300"});
    ASSERT_EQ(sized.code, EXIT_OK) << sized.err;
    EXPECT_EQ(parse_json(sized.out)["events"][4]["y"], 150);
}

TEST_F(FileCommands, InfoInTextAndJson) {
    const Outcome text = run({"info", "a.json"});
    EXPECT_EQ(text.code, EXIT_OK);
    EXPECT_EQ(text.out, "Events: 5 (3 moves, 1 key press, 1 key release)\n"
                        "Duration: 1.300 s\n"
                        "Screen: 800x600\n"
                        "Keys: \"a\" (2)\n"
                        "Buttons: none\n");
    const Outcome json = run({"info", "--json", "a.json"});
    EXPECT_EQ(json.code, EXIT_OK);
    EXPECT_EQ(json.out, R"({"events":5,"counts":{"mouse_move":3,"mouse_click":0,"mouse_scroll":0,"key_press":1,)"
                        R"("key_release":1},"duration_ms":1300,"screen_width":800,"screen_height":600,"monitors":0,)"
                        R"("keys":{"a":2},"buttons":{}})"
                        "\n");
}

// The script: waits as sleeps, every command chained in one xdotool process, and the name only as a quoted
// comment, so no file can make the script run anything else.
TEST_F(FileCommands, ExportWritesAnXdotoolScript) {
    const Outcome result = run({"export", "a.json", "--to", "xdotool"});
    ASSERT_EQ(result.code, EXIT_OK) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "#!/bin/sh\n"
                          "# The Korvel macro \"a\" as xdotool commands: 5 events, recorded at 800x600.\n"
                          "# Run it with sh on the X display to play it at its recorded pace; Ctrl+C stops it.\n"
                          "set -e\n"
                          "xdotool sleep 1.000 mousemove 10 20 sleep 0.010 mousemove 11 20 sleep 0.090 keydown U0061 "
                          "sleep 0.100 keyup U0061 sleep 0.100 mousemove 400 300\n");

    const std::string hostile = R"({"metadata": {"name": "x\n$(touch pwned)\u2028", "created_at": "", "screen_width": 1,
        "screen_height": 1, "event_count": 0}, "events": []})";
    const Outcome named = run({"export", "-", "--to=xdotool"}, hostile);
    ASSERT_EQ(named.code, EXIT_OK) << named.err;
    EXPECT_NE(named.out.find("# The Korvel macro \"x\\n$(touch pwned)\u2028\" as xdotool"), std::string::npos)
        << named.out;
    EXPECT_EQ(std::count(named.out.begin(), named.out.end(), '\n'), 4) << "no line of the name's own";
}

// Refusals: the exit code and the words, with nothing on standard output.
TEST_F(FileCommands, RefusalsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {{"thin", "a.json"}, "", EXIT_USAGE, "thin needs --min-distance PX, --min-interval MS or both"},
        {{"retime", "a.json"}, "", EXIT_USAGE, "retime needs --factor K, --fixed-gap MS or --max-gap MS"},
        {{"retime", "a.json", "--factor", "0"},
         "",
         EXIT_USAGE,
         "invalid --factor \"0\": use a number above 0, such as 0.5 or 2"},
        {{"retime", "a.json", "--fixed-gap", "5", "--max-gap", "9"},
         "",
         EXIT_USAGE,
         "--fixed-gap and --max-gap cannot be used together"},
        {{"cut", "a.json", "--from", "9", "--to", "3"}, "", EXIT_USAGE, "--from comes after --to"},
        {{"cut", "a.json", "--speed", "2"}, "", EXIT_USAGE, "\"--speed\" is not an option of cut"},
        {{"merge", "a.json"}, "", EXIT_USAGE, "merge needs two FILEs or more"},
        {{"merge", "-", "-"}, "", EXIT_USAGE, "standard input (-) can be read only once"},
        {{"scale", "a.json"}, "", EXIT_USAGE, "scale needs either --to WIDTHxHEIGHT or --like FILE"},
        {{"scale", "a.json", "--to", "0x5"},
         "",
         EXIT_USAGE,
         "invalid --to \"0x5\": use WIDTHxHEIGHT in pixels, such as 1920x1080"},
        {{"trim", "a.json", "--lead-in", "-5"},
         "",
         EXIT_USAGE,
         "invalid --lead-in \"-5\": use a whole number from 0 to 9007199254740992"},
        {{"info", "a.json", "b.json"}, "", EXIT_USAGE, "info needs one FILE"},
        {{"export", "a.json"}, "", EXIT_USAGE, "export needs --to xdotool"},
        {{"export", "a.json", "--to", "powershell"},
         "",
         EXIT_USAGE,
         "invalid --to \"powershell\": export writes xdotool scripts (--to xdotool)"},
        {{"info", "-"},
         "{",
         EXIT_INVALID_JSON,
         "korvel-cli: invalid JSON: unexpected end of text at line 1, column 2\n"},
        {{"info", "-"}, "[]", EXIT_INVALID_MACRO, "korvel-cli: macro must be an object\n"},
        {{"info", "-"},
         "\xff",
         EXIT_INVALID_JSON,
         "korvel-cli: cannot decode standard input as UTF-8: invalid byte 0xff at byte offset 0\n"},
        {{"merge", "a.json", "wide.json"},
         "",
         EXIT_ERROR,
         "korvel-cli: the macros were recorded on different screens (800x600 and 1600x1200, or other monitors): "
         "scale one to the other first\n"},
    };
    for (const Case& c : cases) {
        const Outcome result = run(c.arguments, c.input);
        SCOPED_TRACE(c.arguments.front() + " " + c.message);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.err, c.message);
        EXPECT_TRUE(result.out.empty());
    }
}

} // namespace
} // namespace korvel::cli
